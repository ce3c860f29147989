#pragma once
// Sign-in and sign-out: the handlers of POST /signin and POST /signout, and
// the two small interfaces they stand on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/sessions.h"
#include "web/handler/store_interfaces.h"
#include "web/handler/usersession/throttle.h"

namespace vrn::web::handler::usersession {

// The answer of both handlers to a session that cannot be read.
inline constexpr std::string_view kSessionUnreadable =
    "We were unable to check the current session status. The cookie monster probably stole your cookies :o";

// Checks a user's credentials (a user name or an e-mail address and the
// password), as the profile settings do; met by the user store.
using Auth = handler::UserValidator;

// The signed-in state of a browser; met by the session store.
using Handler = ports::SignInSessions;

// POST /signin: signs a visitor in with the form body's "inputIdentifier"
// and "inputPassword" (never the query's). Success is 200 with an empty body,
// the session cookie and the header "dashboard" with the user's name;
// failures are plain texts (401 for wrong credentials, 400 when someone is
// signed in already, 500 when a session or the check fails). An identifier
// longer than any account's name or address is a wrong password, checked
// and counted by nothing. A client address past its count of failures, and
// an identifier past its own for the addresses that failed on it
// (Throttle), get 429 with Retry-After and no check at all.
struct SigninStores {
  std::shared_ptr<const usersession::Auth> Auth;
  std::shared_ptr<const Handler> Sessions;
};
platform::http::Handler NewSigninHandler(SigninStores stores,
                                         std::shared_ptr<Throttle> throttle = std::make_shared<Throttle>());

// POST /signout: ends the session (200, empty body, an expiring cookie);
// failures are modal error pages (400 when nobody is signed in, else 500).
platform::http::Handler NewSignoutHandler(std::shared_ptr<const Handler> handler);

}  // namespace vrn::web::handler::usersession
