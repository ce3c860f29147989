/*
 * Ends the session of the signed-in user and answers 200. The current user is looked up first,
 * because ending a session needs that user and a request without one is answered with 400. A
 * lookup or an ending that throws becomes a 500 that keeps the cause and the request for the log.
 */
#include <utility>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/usersession/usersession.h"
#include "web/middleware/filter_faults.h"

namespace vrn::web::handler::usersession {
namespace {

using domain::user::User;
using platform::http::Answer;
using platform::http::Request;

// One title for all three error answers below, so they differ in status and text alone.
constexpr std::string_view kTitle = "Sign out failed.";

class signout {
 public:
  explicit signout(std::shared_ptr<const Handler> session) : session_(std::move(session)) {}

  void operator()(Answer& w, Request& r) const {
    // An unreadable session throws and is a 500, while a readable request with no user gives an
    // empty value and goes on to the 400 below.
    const std::optional<User> current =
        errors::Try([&] { return session_->GetCurrent(r); },
                    [&](auto cause) {
                      return errors::ConstructStd(500, kTitle, kSessionUnreadable, nullptr)
                          .WithLog("Unable to get currently signed in user!")
                          .WithStackTrace(1)
                          .WithCause(cause)
                          .WithRequestDump(r);
                    });
    if (!current) {
      // The mark is put on the error while it is still being built; the log text, stack trace and
      // request are added to what MarkSignInNeeded returns, and Finish makes the value that is
      // thrown.
      throw web::middleware::MarkSignInNeeded(errors::ConstructStd(
          400, kTitle,
          "It seems you tried to sign out without being signed in. So don't worry you are signed out already ;) "
          "<br>You might need to <a href='javascript:window.location.reload();'>refresh</a> the page in order to "
          "visually see that you're signed out.",
          nullptr), r)
          .WithLog("Tried to sign out while no user is signed in!")
          .WithStackTrace(1)
          .WithRequestDump(r)
          .Finish();
    }
    // The branch above has thrown if there was no user, so current can be dereferenced here and in
    // the log text. EndFor gets the answer while its status is still unwritten, and the 200
    // follows once it has returned.
    errors::Try([&] { session_->EndFor(w, r, *current); },
                [&](auto cause) {
                  return errors::ConstructStd(
                             500, kTitle,
                             "We were unable to end your session. This is our fault. We don't know how this "
                             "happened and are terribly sorry :|",
                             nullptr)
                      .WithLogf("Session can't be ended for user {}.", platform::text::Quote(current->Name))
                      .WithStackTrace(1)
                      .WithCause(cause)
                      .WithRequestDump(r);
                });
    w.WriteHeader(200);
  }

 private:
  std::shared_ptr<const Handler> session_;
};

}  // namespace

platform::http::Handler NewSignoutHandler(std::shared_ptr<const Handler> handler) {
  return signout(std::move(handler));
}

}  // namespace vrn::web::handler::usersession
