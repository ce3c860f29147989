#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "web/errors/errors.h"
#include "web/middleware/filter_faults.h"
#include "web/middleware/filters.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

namespace {

using domain::user::User;
using platform::http::Answer;
using platform::http::Handler;
using platform::http::Request;

constexpr std::string_view kInvalidCookieMessage =
    "It seems the cookie you send in your request has spoiled. This only happens in really rare cases. If this error "
    "persists please <a href='https://www.aboutcookies.org/how-to-delete-cookies'>remove your cookies</a> for this "
    "site.";

}  // namespace

platform::router::Filter Auth(std::shared_ptr<const SessionHandler> sessions) {
  if (!sessions) {
    VRN_LOG_ERROR("Given session handler must not be nil!");
    platform::abort::Throw("Given session handler must not be nil!");
  }
  return [sessions](Answer& w, Request& r, const Handler& next) {
    std::exception_ptr failure;
    auto user = Attempt<std::optional<User>>([&] { return sessions->GetCurrent(r); }, failure);
    if (failure) {
      // The cookie goes before the status; without this one bad cookie
      // would stop the browser on every page until it expires.
      sessions->Expire(w);
      // The cookie is dropped: from now on the browser's requests come
      // without a user, as after a sign-out.
      MarkSignInNeeded(errors::ConstructStd(400, "Invalid cookie!", kInvalidCookieMessage, &r), r)
          .WithLog("Auth: Couldn't get user information out of request.")
          .WithStackTrace(1)
          .WithCause(failure)
          .WithRequestDump(r)
          .Respond(w);
      return;
    }
    // What the server bounds per client (the spools of long answers, the
    // pieces made at once) counts per account for a signed-in user, so that
    // users behind one address do not share it.
    if (user) w.CountAs("user " + user->Name);
    AddToContext(r, UserKey(), user ? std::make_shared<User>(std::move(*user)) : UserEntry{});
    next(w, r);
  };
}

}  // namespace vrn::web::middleware
