#include "web/handler/update/accounts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/system/system.h"
#include "domain/user/user.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/display/site.h"
#include "web/handler/entities.h"
#include "web/handler/shared_refusals.h"
#include "web/util/markdown.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
using Settings = domain::system::SystemSettings;
using domain::user::PasswordFault;
using domain::user::PasswordUser;

namespace {

constexpr std::size_t kMaxGlobalMessageBytes = 250;
constexpr std::string_view kDefaultMessageType = "system-message-notification";

// A form's fields, with the entries of those that are invalid in the order
// they were read.
class Fields {
 public:
  explicit Fields(const http::Request& r) : r_(r) {}

  std::string Text(std::string_view name) const { return r_.FormValue(name).value_or(""); }
  // A secret never travels in the query, where logs and histories keep it.
  std::string Secret(std::string_view name) const { return r_.PostFormValue(name).value_or(""); }
  // A truth value; an invalid text reads as false with its entry.
  bool Flag(std::string_view name, std::string_view entry) {
    const auto v = platform::text::ParseBool(Text(name));
    if (!v) Invalid(entry);
    return v.value_or(false);
  }
  void Invalid(std::string_view entry) { entries_.emplace_back(entry); }
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  const http::Request& r_;
  std::vector<std::string> entries_;
};

// The bare 400 of invalid fields with its plain-text list.
[[noreturn]] void refuseFields(std::string body) {
  auto answer = errors::Construct(400)
                    .WithHeader("Content-Type", "text/plain; charset=utf-8")
                    .WithBody(body)
                    .WithLog("The client sent invalid fields:");
  // The body's lines, one log line each.
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('\n', start), body.size());
    answer.WithLog(std::string_view(body).substr(start, end - start));
    start = end + 1;
  }
  throw answer.WithStackTrace(1).Finish();
}

std::string joinedEntries(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& entry : entries) out += (out.empty() ? " - " : "\n - ") + entry;
  return out;
}

void checkNewPassword(Fields& f, std::string_view password) {
  if (password.empty()) return;
  switch (domain::user::CheckPassword(password)) {
    case PasswordFault::None: return;
    case PasswordFault::TooShort: return f.Invalid("NewPassword is too short");
    case PasswordFault::TooLong: return f.Invalid("NewPassword is too long");
    case PasswordFault::HasNul: return f.Invalid("NewPassword contains a NUL byte");
  }
}

// The user after the form's changes; refuses invalid fields.
PasswordUser changedProfile(const domain::user::User& stored, const http::Request& r) {
  Fields f(r);
  PasswordUser u;
  static_cast<domain::user::User&>(u) = stored;
  u.Email = platform::text::Trim(f.Text("email"));
  if (u.Email.empty()) f.Invalid("Email is empty");
  // An address stored before the cap may be kept.
  if (u.Email != stored.Email && u.Email.size() > domain::user::kMaxEmailBytes) f.Invalid("Email is too long");
  u.Biography = f.Text("bio");
  if (u.Biography.size() > util::kMaxMarkdownBytes) f.Invalid("Biography is too long");
  u.Password = f.Secret("newPassword");  // empty: the store keeps the current hash
  checkNewPassword(f, u.Password);
  u.IsShownPublic = f.Flag("isShownPublic", "IsShownPublic is not a boolean");
  u.IsEmailPublic = f.Flag("isEmailPublic", "IsEmailPublic is not a boolean");
  if (!f.Entries().empty()) refuseFields("Invalid Fields:\n" + joinedEntries(f.Entries()) + "\n\n");
  return u;
}

[[noreturn]] void refuseGuess(const http::Request& r, int wait) {
  throw errors::ConstructStd(429, "Profile not saved",
                             "There were too many wrong passwords. Please wait a minute before you try again.", &r)
      .WithHeader("Retry-After", std::to_string(wait))
      .Finish();
}

// The signed-in user named by the form, proved by his current password.
domain::user::User provenUser(const UserValidator& uv, const middleware::UserRetriever& users,
                              usersession::Throttle& throttle, const http::Request& r) {
  const ContextEntities e = GetContextEntities(r);
  if (!e.User) throw UnauthorizedAccess(r);
  const std::string name = r.FormValue("user").value_or("");
  if (!users.Get(domain::id::ActorID(name))) display::ProfileNotFound(r, name);
  if (name != e.User->Name) throw UnauthorizedAccess(r);
  // A sign-in of the name from this address, counted as one: a copy of the
  // cookie guesses no faster here than at the sign-in, and what strangers
  // guess elsewhere holds back only their own addresses.
  if (const int wait = throttle.RetryAfter(r.RemoteAddr(), name)) refuseGuess(r, wait);
  const auto proven = uv.Validate(name, r.PostFormValue("userPassword").value_or(""));
  if (!proven || proven->Name != name) {
    throttle.Failed(r.RemoteAddr(), name);
    throw UnauthorizedAccess(r);
  }
  throttle.Succeeded(r.RemoteAddr(), name);
  return *proven;
}

// The settings of the form; refuses invalid fields.
Settings settingsOfForm(const http::Request& r) {
  Fields f(r);
  Settings s;
  s.GlobalMessage = f.Text("globalMessage");
  if (s.GlobalMessage.size() > kMaxGlobalMessageBytes) f.Invalid("GlobalMessage is too long");
  s.GlobalMessageType = f.Text("globalMessageType");
  if (s.GlobalMessageType.empty()) s.GlobalMessageType = kDefaultMessageType;
  s.IsDisplayGlobalMessage =
      f.Flag("isDisplayMessage", "DisplayGlobalMessage is not a boolean") && !s.GlobalMessage.empty();
  s.IsGlobalMessageExpirationDate = f.Flag("isGlobalMessageExpirationDate", "UseExpirationDate is not a boolean");
  s.IsAccessAllowed = f.Flag("isAccessAllowed", "AccessAllowed is not a boolean");
  s.IsRegistrationAllowed = f.Flag("isRegistrationAllowed", "RegistrationAllowed is not a boolean");
  s.IsEmailVerification = f.Flag("isEmailVerification", "EmailVerification is not a boolean");
  s.GlobalMessageTimeStamp = f.Text("globalMessageTimeStamp");
  if (!s.GlobalMessageTimeStamp.empty() && !platform::text::ParseInt64(s.GlobalMessageTimeStamp)) {
    f.Invalid("GlobalMessageTimeStamp is not a Unix time");
  }
  s.GlobalMessageExpirationDateUnix = f.Text("globalMessageExpirationDateUnix");
  if (const std::string date = f.Text("globalMessageExpirationDate"); date.empty()) {
    s.IsGlobalMessageExpirationDate = false;
  } else if (const auto parsed = domain::system::ParseDatePickerDate(date)) {
    s.GlobalMessageExpirationDate = *parsed;
  } else {
    f.Invalid("ExpirationDate is not a valid date");
  }
  if (!f.Entries().empty()) refuseFields(joinedEntries(f.Entries()));
  return s;
}

}  // namespace

http::Handler EditProfilePut(ProfileStores stores, std::shared_ptr<usersession::Throttle> throttle) {
  return [ua = std::move(stores.Accounts), uv = std::move(stores.Passwords), users = std::move(stores.Users),
          sessions = std::move(stores.Sessions), throttle = std::move(throttle)](http::Answer& w, http::Request& r) {
    const PasswordUser changed = changedProfile(provenUser(*uv, *users, *throttle, r), r);
    ua->Add(changed);
    // Whoever signed in with the old password, or copied a cookie of then,
    // is signed out.
    if (!changed.Password.empty()) sessions->Renew(w, r, changed);
    w.WriteHeader(200);
  };
}

http::Handler SystemSettingsPut(std::shared_ptr<const SystemSettings> systemSettingsStore) {
  return [store = std::move(systemSettingsStore)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.User || !e.User->IsAdmin) throw UnauthorizedAccess(r);
    Settings s = settingsOfForm(r);
    // The form holds every field; the stored row gives only its id.
    s.Id = store->GetSystemSettings().Id;
    if (s.Id == 0) {
      store->InsertSystemSettings(s);
    } else {
      store->UpdateSystemSettings(s);
    }
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::update
