#pragma once
// The process's session store. A signed-in browser holds one cookie that
// names its user, signed with a key that exists only in this process's
// memory. Nothing is kept on the server: a session ends at sign-out, after
// cookieAge seconds, or when the process ends (a new start has a new key and
// a new cookie name, so cookies of an earlier run are never read).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/securecookie/securecookie.h"
#include "platform/timeutil/time.h"
#include "web/middleware/stores.h"

namespace vrn::web::sessions {

// Where sessions find the users they name, as the container loader does;
// met by the user store. nullopt: no such user; throws when the lookup fails.
using userDAO = middleware::UserRetriever;

// How long a session lasts and is accepted, in seconds: 14 days.
inline constexpr int cookieAge = 1209600;

// A session that names a user who cannot be found.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "User-Session" followed by the year, day of the year, hour, minute and
// second of bootTime in UTC, unpadded and without separators.
std::string CookieName(const platform::timeutil::Time& bootTime);

class Store final {
 public:
  // The cookie store must accept cookies for cookieAge seconds. Reading a
  // session throws what the cookie store or the user source throws.
  Store(platform::securecookie::Store store, std::shared_ptr<const userDAO> users, platform::timeutil::Time bootTime);

  // The signed-in user; nullopt for a visitor.
  std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const;
  // Writes a cookie naming the user, valid for cookieAge seconds.
  void StartFor(platform::http::Answer& answer, platform::http::Request& request,
                const domain::user::User& user) const;
  // Writes an empty, expired cookie; the user is not needed.
  void EndFor(platform::http::Answer& answer, platform::http::Request& request,
              const domain::user::User& user) const;
  // Writes the empty, expired cookie without reading the request's, for an
  // answer to a cookie that could not be read.
  void Expire(platform::http::Answer& answer) const;

  const std::string& CookieName() const { return cookieName_; }

 private:
  platform::securecookie::Store store_;
  std::shared_ptr<const userDAO> users_;
  platform::timeutil::Time bootTime_;
  std::string cookieName_;
};

// Makes the process's store once at start-up: booted now, with a key of 64
// fresh random bytes. Throws securecookie::Error when the random source fails;
// start-up must then end, for there is no key to sign with.
void InitSessionManagement(std::shared_ptr<const userDAO> users);

// The store that InitSessionManagement made; using it before aborts.
std::shared_ptr<const Store> ProcessStore();

}  // namespace vrn::web::sessions
