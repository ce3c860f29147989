#include <fmt/format.h>

#include <source_location>
#include <string_view>
#include <utility>

#include "web/errors/errors.h"
#include "web/handler/usersession/failure.h"
#include "web/handler/usersession/usersession.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::usersession {
namespace {

using domain::user::User;
using platform::http::Answer;
using platform::http::Request;

// The user record with its field names, as the logs show records.
std::string describe(const std::optional<User>& u) {
  if (!u) return "<nil>";
  return fmt::format(
      "&{{DisplayName:{} Name:{} Email:{} RegistrationDate:{} IsAdmin:{} Biography:{} IsShownPublic:{} "
      "IsEmailPublic:{}}}",
      u->DisplayName, u->Name, u->Email, u->RegistrationDate.RFC3339(), u->IsAdmin, u->Biography, u->IsShownPublic,
      u->IsEmailPublic);
}

// A failed step: 500 with the plain-text body, logged with the line that
// called this, the cause and the request.
void failed(Answer& w, const Request& r, std::string_view body, std::string_view log, std::exception_ptr cause,
            std::source_location at = std::source_location::current()) {
  const auto error = errors::Construct(500).WithBody(body).WithLog(log).WithStackTrace(2, at);
  error.WithCause(cause).WithRequestDump(r).Respond(w);
}

class signin {
 public:
  signin(std::shared_ptr<const Handler> session, std::shared_ptr<const Auth> auth)
      : session_(std::move(session)), auth_(std::move(auth)) {}

  void operator()(Answer& w, Request& r) const {
    std::optional<User> current;
    if (auto err = FailureOf([&] { current = session_->GetCurrent(r); })) {
      return failed(w, r, kSessionUnreadable, "Unable to get current session!", err);
    }
    if (current) {
      return errors::ConstructWithStackTrace(400, "User tried to sign in while there is already a signed in in user!")
          .WithBody(
              "We don't know how you got here, but your tried to sign in while you are already signed in. If you "
              "want to sign in with a different account please sign out first ;)")
          .Respond(w);
    }

    // Only the body: a password in the query would end up in logs and histories.
    const std::string identifier = r.PostFormValue("inputIdentifier").value_or("");
    const std::string password = r.PostFormValue("inputPassword").value_or("");
    std::optional<User> user;
    if (auto err = FailureOf([&] { user = auth_->Validate(identifier, password); })) {
      return failed(w, r,
                    "We were unable to check your credentials. We don't know how this happened and are terribly "
                    "sorry :|",
                    "Authentication error occurred for user " + describe(user), err);
    }
    if (!user) {
      return errors::Construct(401)
          .WithBody("The given user doesn't exist or the given password doesn't match the username.")
          .Respond(w);
    }

    if (auto err = FailureOf([&] { session_->StartFor(w, r, *user); })) {
      return failed(w, r,
                    "We were unable to start your session. This is our fault. We don't know how this happened and "
                    "are terribly sorry :|",
                    "Unable to start session for user " + describe(user), err);
    }
    httputil::SetHeaderValue(w, "dashboard", user->Name);
    w.WriteHeader(200);
  }

 private:
  std::shared_ptr<const Handler> session_;
  std::shared_ptr<const Auth> auth_;
};

}  // namespace

platform::http::Handler NewSigninHandler(std::shared_ptr<const Auth> auth, std::shared_ptr<const Handler> handler) {
  return signin(std::move(handler), std::move(auth));
}

}  // namespace vrn::web::handler::usersession
