#pragma once
// The pages of the site outside any project: the about page, the forms for
// a new account and a new group, a user's profile and profile settings, the
// system settings; and the two text services of the editors' previews.
// Every page is a full page in the site frame without sidebar, whatever the
// request's "fragment" field says.
//
// Who may open which page: the about page everybody; the registration form
// whoever may register (RegistrationFor); the group form a signed-in user;
// a profile page the user himself and, for a profile shown in public,
// everybody; the profile settings page only the user himself; the system
// settings page only an administrator. A refusal is UnauthorizedAccess,
// except on the profile page: a name that no user has is the 404 "Profile
// not found", and a profile its user keeps private is the 403 "Profile not
// public", to administrators too. Telling the two apart gives nothing
// away: the registration says whether a name is taken, and member lists,
// comments and testers show account names.

#include <memory>
#include <optional>

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/users.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::display {

// One user by name (ports/users.h).
using ports::UserGetter;

// The 404 "Profile not found" of a user name that no user has, on the
// request's error page; the profile pages and the profile save answer it.
[[noreturn]] void ProfileNotFound(const platform::http::Request& r, const std::string& name);

// GET /about.
void AboutGet(platform::http::Answer& w, platform::http::Request& r);

// GET /register. An administrator also gets the choice of an administrator
// account; on a site without accounts the form says that the account will
// be its administrator.
platform::http::Handler RegisterUserGet(std::shared_ptr<const AccountCounter> accounts);

// GET /groups/new.
void ShowGroupGet(platform::http::Answer& w, platform::http::Request& r);

// GET /users/:profile: the profile, with its address where its user made it
// public and to the user himself, who also gets "Edit" (a link to his
// settings). The signed-in user's own profile is read from the request;
// another user's private one is refused.
platform::http::Handler ShowProfileGet(std::shared_ptr<const UserGetter> users);

// GET /users/:profile/settings: the signed-in user's own profile in the form
// that changes it.
void EditProfileGet(platform::http::Answer& w, platform::http::Request& r);

// GET /settings: the current system settings in the form that changes them.
void SystemSettingsGet(platform::http::Answer& w, platform::http::Request& r);

// POST /markdown and POST /sanitize: the form value "text" as Markdown
// rendered to sanitised, trimmed HTML (util::ParseMarkdown), or as HTML
// through the same allow-list, not trimmed (util::Sanitize); answered with
// the type "text/html; charset=utf-8". A text beyond the cap of written
// texts (texts.h) is refused with 413, unconverted.
void ParseMarkdown(platform::http::Answer& w, platform::http::Request& r);
void Sanitize(platform::http::Answer& w, platform::http::Request& r);

}  // namespace vrn::web::handler::display
