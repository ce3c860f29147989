#pragma once
// The changes of a user's own profile and of the system settings. Both
// forms check every field before anything is stored: invalid fields are a
// bare 400 with a plain-text list of them, and nothing changes.

#include <memory>
#include <string>

#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/sessions.h"
#include "web/handler/store_interfaces.h"
#include "web/handler/usersession/throttle.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler::update {

// The sessions of the users; met by the session store.
using ports::SessionEnder;

// PUT /users/:profile/settings: the signed-in user changes his own profile,
// named by the field "user", after his current password "userPassword"
// proved him. Fields: "email" (trimmed, not empty, at most
// domain::user::kMaxEmailBytes, held by no other account), "bio",
// "newPassword" (empty keeps the current one), and the truth values
// "isShownPublic" and "isEmailPublic". Passwords are read from
// the body only. A visitor gets 403; a name that no user has 404 "Profile
// not found", as the profile pages answer it; another user's name and a
// wrong password 403, the password checked only after the name matched;
// invalid fields 400 with the body "Invalid Fields:" and a line
// " - <entry>" for each, then a blank line; an address another
// account took meanwhile 409. Success is 200 with an empty body. The check
// of the current password is a sign-in of the user's name from the
// client's address, throttled and counted as the sign-in's are: past the
// limits the password is not checked at all, 429 with Retry-After.
// A new password ends every session of the user; the browser that changed
// it gets the cookie of a new one with the answer.
struct ProfileStores {
  std::shared_ptr<const UserAdder> Accounts;               // saves the profile
  std::shared_ptr<const UserValidator> Passwords;          // proves the current password
  std::shared_ptr<const middleware::UserRetriever> Users;  // tells an unknown name
  std::shared_ptr<const SessionEnder> Sessions;
};
platform::http::Handler EditProfilePut(ProfileStores stores, std::shared_ptr<usersession::Throttle> throttle);

// PUT /settings by an administrator (anyone else gets 403): the global
// message ("globalMessage", at most 250 bytes; "globalMessageType", by
// default "system-message-notification"; shown by "isDisplayMessage" when
// not empty; from "globalMessageTimeStamp", Unix seconds or empty; up to and
// with the day "globalMessageExpirationDate", MM/DD/YYYY or empty, when
// "isGlobalMessageExpirationDate"), "globalMessageExpirationDateUnix" as
// sent, and the flags "isAccessAllowed", "isRegistrationAllowed" and
// "isEmailVerification". Invalid fields are 400 with one line " - <entry>"
// each; success is 200 with an empty body, and the saved settings are the
// process-wide ones from then on.
platform::http::Handler SystemSettingsPut(std::shared_ptr<const SystemSettings> systemSettingsStore);

}  // namespace vrn::web::handler::update
