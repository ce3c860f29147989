#pragma once
// The process's session store. A signed-in browser holds one cookie that
// names its user and a random session id, signed with a key that exists only
// in this process's memory. The server keeps the ids of the sessions that are
// valid (SessionIDs), so a session ends for good at sign-out, when its user
// changes the password (the browser that changed it goes on under a new
// session), after cookieAge seconds, or when the process ends (a new start
// has a new key and a new cookie name, so cookies of an earlier run are
// never read). A copied cookie ends with its session.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/securecookie/securecookie.h"
#include "platform/timeutil/time.h"
#include "ports/sessions.h"
#include "ports/users.h"

namespace vrn::web::sessions {

// Where sessions find the users they name, as the container loader does;
// met by the user store. nullopt: no such user; throws when the lookup fails.
using userDAO = ports::UserRetriever;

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

// The ids of the sessions that are valid, each with its user, held in
// memory for cookieAge seconds from sign-in. At most kMaxSessions are kept:
// ids that have run out are swept at every sign-in, and when that is not
// enough the oldest session ends, so a flood of sign-ins cannot grow it
// without bound. Safe for concurrent use.
class SessionIDs {
 public:
  using Clock = std::function<platform::timeutil::Time()>;
  static constexpr std::size_t kMaxSessions = 100000;

  explicit SessionIDs(Clock now = platform::timeutil::Time::Now, std::size_t maxSessions = kMaxSessions);

  // A new random id for a session of the user. Throws
  // securecookie::Error when the random source fails.
  std::string Start(const std::string& user);
  // Whether the id is a valid session of that user.
  bool Valid(const std::string& id, const std::string& user) const;
  void End(const std::string& id);
  void EndAllOf(const std::string& user);
  std::size_t Size() const;

 private:
  struct Entry {
    std::string user;
    int64_t expires;  // Unix seconds
  };
  using ByExpiry = std::multimap<int64_t, std::string>;

  void erase(std::unordered_map<std::string, Entry>::iterator it);
  void sweep(int64_t now);

  Clock now_;
  std::size_t max_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  ByExpiry byExpiry_;
};

// The request filters and the sign-in handlers reach it through the
// interfaces of ports/sessions.h.
class Store final : public ports::SessionHandler, public ports::SignInSessions, public ports::SessionEnder {
 public:
  // The cookie store must accept cookies for cookieAge seconds. Reading a
  // session throws what the cookie store or the user source throws.
  Store(platform::securecookie::Store store, std::shared_ptr<const userDAO> users, platform::timeutil::Time bootTime,
        std::shared_ptr<SessionIDs> ids = std::make_shared<SessionIDs>());

  // The signed-in user; nullopt for a visitor, and for a cookie whose
  // session has ended (its id is no longer kept).
  std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const override;
  // Writes a cookie naming the user, valid for cookieAge seconds.
  void StartFor(platform::http::Answer& answer, platform::http::Request& request,
                const domain::user::User& user) const override;
  // Ends the request's session and writes an empty, expired cookie; the
  // user is not needed.
  void EndFor(platform::http::Answer& answer, platform::http::Request& request,
              const domain::user::User& user) const override;
  // Ends every session of the user, as a deleted account must.
  void EndAllOf(const std::string& user) const;
  // Ends every session of the user, the request's own too, and writes a
  // cookie of a new session for the request's browser: after a change of
  // the password only the browser that made it stays signed in, and a copy
  // of its old cookie ends as well.
  void Renew(platform::http::Answer& answer, platform::http::Request& request,
             const domain::user::User& user) const override;
  // Writes the empty, expired cookie without reading the request's, for an
  // answer to a cookie that could not be read.
  void Expire(platform::http::Answer& answer) const override;

  const std::string& CookieName() const { return cookieName_; }

 private:
  platform::securecookie::Store store_;
  std::shared_ptr<const userDAO> users_;
  platform::timeutil::Time bootTime_;
  std::string cookieName_;
  std::shared_ptr<SessionIDs> ids_;
};

// Makes the process's store once at start-up: booted now, with a key of 64
// fresh random bytes. Throws securecookie::Error when the random source fails;
// start-up must then end, for there is no key to sign with.
void InitSessionManagement(std::shared_ptr<const userDAO> users);

// The store that InitSessionManagement made; using it before aborts.
std::shared_ptr<const Store> ProcessStore();

}  // namespace vrn::web::sessions
