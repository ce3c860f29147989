/*
 * Signs a user in from a posted form and answers 200, or throws an error answer at the first check
 * that fails. A request that already has a session is turned away before its form is read. The
 * throttle is asked before the credentials are validated and told the outcome afterwards, so a
 * blocked attempt costs no validation. The session starts last, once the user is known, and the
 * answer's status is written after that.
 */
#include <fmt/format.h>

#include <exception>
#include <source_location>
#include <string_view>
#include <utility>

#include "web/errors/errors.h"
#include "web/handler/usersession/usersession.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::usersession {
namespace {

using domain::user::User;
using platform::http::Answer;
using platform::http::Request;

// The user record with its field names, as the logs show records.
std::string describe(const std::optional<User>& u) {
  // Sign-in logs a failed validation before it has a user, so the empty case needs a text of its
  // own.
  if (!u) return "<nil>";
  return fmt::format(
      "&{{DisplayName:{} Name:{} Email:{} RegistrationDate:{} IsAdmin:{} Biography:{} IsShownPublic:{} "
      "IsEmailPublic:{}}}",
      u->DisplayName, u->Name, u->Email, u->RegistrationDate.RFC3339(), u->IsAdmin, u->Biography, u->IsShownPublic,
      u->IsEmailPublic);
}

// A failed step: 500 with the plain-text body, logged with the line that
// called this, the cause and the request.
errors::HandlerErrorConstructor failed(const Request& r, std::string_view body, std::string_view log,
                                       std::exception_ptr cause,
                                       std::source_location at = std::source_location::current()) {
  // The default argument for the location is evaluated where the call stands, so the log points at
  // the failing step and not at this helper. Calling it through another wrapper would log the
  // wrapper's line instead.
  return errors::Construct(500).WithBody(body).WithLog(log).WithStackTrace(2, at).WithCause(cause).WithRequestDump(r);
}

// Shared by the overlong identifier and the failed validation, so both get the same answer. Since
// it never returns, the code after a call may rely on the check having passed.
[[noreturn]] void refuseCredentials() {
  throw errors::Construct(401)
      .WithBody("The given user doesn't exist or the given password doesn't match the username.")
      .Finish();
}

// Holds its collaborators by shared pointer, so copies of the object work on the same throttle.
class signin {
 public:
  signin(std::shared_ptr<const Handler> session, std::shared_ptr<const Auth> auth, std::shared_ptr<Throttle> throttle)
      : session_(std::move(session)), auth_(std::move(auth)), throttle_(std::move(throttle)) {}

  void operator()(Answer& w, Request& r) const {
    const std::optional<User> current =
        errors::Try([&] { return session_->GetCurrent(r); },
                    [&](auto cause) { return failed(r, kSessionUnreadable, "Unable to get current session!", cause); });
    if (current) {
      throw errors::ConstructWithStackTrace(400, "User tried to sign in while there is already a signed in in user!")
          .WithBody(
              "We don't know how you got here, but your tried to sign in while you are already signed in. If you "
              "want to sign in with a different account please sign out first ;)")
          .Finish();
    }

    // Only the body: a password in the query would end up in logs and histories.
    const std::string identifier = r.PostFormValue("inputIdentifier").value_or("");
    const std::string password = r.PostFormValue("inputPassword").value_or("");
    // Longer than any name or e-mail address: no account's, so it is
    // answered as a wrong password is, and neither counted nor kept.
    if (!Throttle::Countable(identifier)) refuseCredentials();
    // Zero means no wait and lets the attempt go on; any other value is sent as it is, so a wait
    // of 30 gives "Retry-After: 30".
    if (const int wait = throttle_->RetryAfter(r.RemoteAddr(), identifier)) {
      throw errors::Construct(429)
          .WithHeader("Retry-After", std::to_string(wait))
          .WithBody("There were too many failed attempts to sign in. Please wait a minute before you try again.")
          .Finish();
    }
    // An error thrown here is a 500 and not a wrong password: it reaches neither Failed nor
    // Succeeded, so it leaves the throttle as it was.
    const std::optional<User> user = errors::Try(
        [&] { return auth_->Validate(identifier, password); },
        [&](auto cause) {
          return failed(r,
                        "We were unable to check your credentials. We don't know how this happened and are terribly "
                        "sorry :|",
                        "Authentication error occurred for user " + describe(std::nullopt), cause);
        });
    if (!user) {
      throttle_->Failed(r.RemoteAddr(), identifier);
      refuseCredentials();
    }
    // Reported before the session starts, so the credentials count as right even if StartFor then
    // fails.
    throttle_->Succeeded(r.RemoteAddr(), identifier);

    errors::Try([&] { session_->StartFor(w, r, *user); },
                [&](auto cause) {
                  return failed(
                      r,
                      "We were unable to start your session. This is our fault. We don't know how this happened and "
                      "are terribly sorry :|",
                      "Unable to start session for user " + describe(user), cause);
                });
    // Goes in before the status is written, and carries the name from the stored user rather than
    // the identifier typed in.
    httputil::SetHeaderValue(w, "dashboard", user->Name);
    w.WriteHeader(200);
  }

 private:
  std::shared_ptr<const Handler> session_;
  std::shared_ptr<const Auth> auth_;
  std::shared_ptr<Throttle> throttle_;
};

}  // namespace

platform::http::Handler NewSigninHandler(SigninStores stores, std::shared_ptr<Throttle> throttle) {
  return signin(std::move(stores.Sessions), std::move(stores.Auth), std::move(throttle));
}

}  // namespace vrn::web::handler::usersession
