#pragma once
// The process's session store. A signed-in browser holds one cookie that
// names its user and a random session id, signed with a key that exists only
// in this process's memory. The server keeps the ids of the sessions that are
// valid (SessionIDs), so a session ends for good at sign-out, when its user
// changes the password (the browser that changed it goes on under a new
// session), after cookieAge seconds, when its user has signed in too many
// times since (SessionIDs), or when the process ends (a new start has a new
// key and a new cookie name, so cookies of an earlier run are never read). A
// copied cookie ends with its session. Every answer that writes the cookie
// is kept by no cache.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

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
// memory for cookieAge seconds from sign-in. Ids that have run out are swept
// at every sign-in. A user holds at most maxPerUser sessions: a further
// sign-in ends that user's oldest, so that one account signing in again and
// again ends only its own sessions. At most maxSessions are kept in all;
// when that is reached anyway (many accounts at their bound), the sign-in
// ends its own user's oldest session, or else the oldest of the user who
// holds the most (of those, the one signed in longest ago). Safe for
// concurrent use.
class SessionIDs {
 public:
  using Clock = std::function<platform::timeutil::Time()>;
  static constexpr std::size_t kMaxSessions = 100000;
  static constexpr std::size_t kMaxSessionsPerUser = 32;

  explicit SessionIDs(Clock now = platform::timeutil::Time::Now, std::size_t maxSessions = kMaxSessions,
                      std::size_t maxPerUser = kMaxSessionsPerUser);

  // A new random id for a session of the user. Throws
  // securecookie::Error when the random source fails.
  std::string Start(const std::string& user);
  // Whether the id is a valid session of that user.
  bool Valid(const std::string& id, const std::string& user) const;
  void End(const std::string& id);
  void EndAllOf(const std::string& user);
  std::size_t Size() const;

 private:
  // An id as its 16 bytes. Held in place, where its 32 hexadecimal digits
  // would take a block of the heap in each of the indexes below.
  struct Key {
    uint64_t hi = 0;
    uint64_t lo = 0;
    auto operator<=>(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return std::hash<uint64_t>{}(k.hi ^ k.lo); }
  };
  // nullopt for a text that no Start gave out.
  static std::optional<Key> keyOf(std::string_view id);

  struct Entry {
    std::string user;
    int64_t expires;  // Unix seconds
  };
  using Entries = std::unordered_map<Key, Entry, KeyHash>;
  // Sessions in the order they end, which is the order they began: (expires, id).
  using ByExpiry = std::set<std::pair<int64_t, Key>>;

  // How a user's sessions stand in the order of whose end first when the
  // store is full: (sessions held, minus the first one's expiry, user).
  using Rank = std::tuple<std::size_t, int64_t, std::string>;

  void add(const Key& id, const std::string& user, int64_t expires);
  void erase(Entries::iterator it);
  void endOldestOf(const std::string& user);
  void makeRoomFor(const std::string& user);
  void sweep(int64_t now);
  // Takes the user out of byRank_ before a change of his sessions, and puts
  // him back after it.
  void unrank(const std::string& user);
  void rank(const std::string& user);

  Clock now_;
  std::size_t max_;
  std::size_t maxPerUser_;
  mutable std::mutex mu_;
  Entries entries_;
  ByExpiry byExpiry_;
  std::unordered_map<std::string, ByExpiry> byUser_;
  // Every user who holds a session; the last one's sessions end first.
  std::set<Rank> byRank_;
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
