#pragma once
// What the request filters and the sign-in handlers may ask of the session
// store (sessions::Store meets every interface here). Each operation throws
// when the session cannot be read or written.

#include <optional>

#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::ports {

// The signed-in user of a request, from its session cookie.
class SessionHandler {
 public:
  virtual ~SessionHandler() = default;
  // nullopt for a visitor; throws when the cookie cannot be read or names a
  // user who cannot be loaded.
  virtual std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const = 0;
  // Writes an empty, expired session cookie, so that a browser drops one
  // that could not be read.
  virtual void Expire(platform::http::Answer& answer) const = 0;
};

// The signed-in state of a browser, as sign-in and sign-out change it.
class SignInSessions {
 public:
  virtual ~SignInSessions() = default;
  // Signs the current session out; user is the one signed in.
  virtual void EndFor(platform::http::Answer& answer, platform::http::Request& request,
                      const domain::user::User& user) const = 0;
  // The signed-in user; nullopt for a visitor.
  virtual std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const = 0;
  virtual void StartFor(platform::http::Answer& answer, platform::http::Request& request,
                        const domain::user::User& user) const = 0;
};

// The sessions of a user whose password changed.
class SessionEnder {
 public:
  virtual ~SessionEnder() = default;
  // Ends every session of the user and signs the request's browser in
  // again under a new session, whose cookie goes into the answer.
  virtual void Renew(platform::http::Answer& answer, platform::http::Request& request,
                     const domain::user::User& user) const = 0;
};

}  // namespace vrn::ports
