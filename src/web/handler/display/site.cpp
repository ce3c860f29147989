// The site pages outside any project and the two text services.

#include "web/handler/display/site.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/text/text.h"
#include "web/context/records.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"
#include "web/handler/registration.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/trees.h"
#include "web/util/markdown.h"
#include "web/util/sanitize.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::user::User;

namespace {

// Fragment request or not, the site pages come whole.
void printSitePage(const Page& page, std::string_view file, http::Answer& w, const http::Request& r) {
  page.PrintFull(w, r, Frame::NoSideBar, {file});
}

// The start of a page for a signed-in user; a visitor is refused.
Page startSignedInPage(const http::Request& r) {
  Page page = StartPage(r);
  if (!page.Entities.User) throw UnauthorizedAccess(r);
  return page;
}

// The name of the route's profile segment, as the router decoded it.
std::string profileName(const http::Request& r) { return r.Param("profile").value_or(""); }

bool isOwnProfile(const Page& page, const std::string& name) {
  return page.Entities.User && page.Entities.User->Name == name;
}

[[noreturn]] void profileNotPublic(const http::Request& r, const std::string& name) {
  throw errors::ConstructStd(403, "Profile not public", "The requested user profile is private", &r)
      .WithLog("The profile of " + platform::text::Quote(name) + " is private.")
      .WithStackTrace(1)
      .Finish();
}

// The pages' scripts send the text alone, and a form writes a byte of it as
// three at most: a longer body holds no text within the cap, or fields we
// do not read, and is refused before the text is copied out of it.
constexpr std::size_t kMaxTextBody = 3 * util::kMaxMarkdownBytes + 4096;

std::string textToConvert(const http::Request& r) {
  if (r.Body().size() > kMaxTextBody) throw TextTooLong(r, "The request", r.Body().size());
  std::string text = r.FormValue("text").value_or("");
  RefuseLongText(r, "The text", text);
  return text;
}

void writeHTML(http::Answer& w, const std::string& html) {
  w.Header().Set("Content-Type", "text/html; charset=utf-8");
  w.Write(html);
}

}  // namespace

void ProfileNotFound(const http::Request& r, const std::string& name) {
  throw errors::ConstructStd(404, "Profile not found", "The user you requested does not exist", &r)
      .WithLog("No profile to show under the name " + platform::text::Quote(name) + ".")
      .WithStackTrace(1)
      .Finish();
}

void AboutGet(http::Answer& w, http::Request& r) { printSitePage(StartPage(r), "static/about", w, r); }

http::Handler RegisterUserGet(std::shared_ptr<const AccountCounter> accounts) {
  return [accounts = std::move(accounts)](http::Answer& w, http::Request& r) {
    Page page = StartPage(r);
    const Registration registration = RegistrationFor(page.Entities.User.get(), *accounts);
    if (registration == Registration::Refused) throw UnauthorizedAccess(r);
    page.Context.With("FirstAccount", registration == Registration::FirstAccount);
    printSitePage(page, "creation/new-account", w, r);
  };
}

void ShowGroupGet(http::Answer& w, http::Request& r) { printSitePage(startSignedInPage(r), "creation/new-group", w, r); }

http::Handler ShowProfileGet(std::shared_ptr<const UserGetter> users) {
  return [users = std::move(users)](http::Answer& w, http::Request& r) {
    Page page = StartPage(r);
    const std::string name = profileName(r);
    if (isOwnProfile(page, name)) {
      page.Context.With("Profile", context::Owned(*page.Entities.User)).With("Edit", true);
    } else {
      std::optional<User> profile = users->Get(domain::id::ActorID(name));
      if (!profile) ProfileNotFound(r, name);
      if (!profile->IsShownPublic) profileNotPublic(r, name);
      if (!profile->IsEmailPublic) profile->Email.clear();
      page.Context.With("Profile", context::Owned(std::move(*profile)));
    }
    printSitePage(page, "users/profile", w, r);
  };
}

void EditProfileGet(http::Answer& w, http::Request& r) {
  Page page = startSignedInPage(r);
  if (!isOwnProfile(page, profileName(r))) throw UnauthorizedAccess(r);
  page.Context.With("Profile", context::Owned(*page.Entities.User));
  printSitePage(page, "users/settings", w, r);
}

void SystemSettingsGet(http::Answer& w, http::Request& r) {
  Page page = startSignedInPage(r);
  if (!page.Entities.User->IsAdmin) throw UnauthorizedAccess(r);
  printSitePage(page, "system/settings", w, r);
}

void ParseMarkdown(http::Answer& w, http::Request& r) { writeHTML(w, util::ParseMarkdown(textToConvert(r))); }

void Sanitize(http::Answer& w, http::Request& r) { writeHTML(w, util::Sanitize(textToConvert(r))); }

}  // namespace vrn::web::handler::display
