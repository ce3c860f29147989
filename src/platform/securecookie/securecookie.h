#pragma once
// Sessions kept in signed cookies. A session is a set of named text values;
// the cookie carries them with the time they were signed and an HMAC-SHA256
// over the cookie's name, that time and the values. The values are signed,
// not enciphered: a client can read them but not change them. Whoever holds
// the key can sign, so the key never leaves the process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/http/answer.h"
#include "platform/http/cookie.h"
#include "platform/http/request.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::securecookie {

// A cookie that cannot be read, a key that cannot be made or used.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a saved session's cookie is written.
struct Options {
  std::string path{};
  // In seconds. Above 0 the cookie lives that long (Max-Age and Expires);
  // 0 makes a cookie that ends with the browser session; below 0 the cookie
  // is written empty and already expired, so the browser drops it.
  int maxAge = 0;
  bool httpOnly = false;
  bool secure = false;
  http::SameSite sameSite = http::SameSite::Default;
};

struct Session {
  std::string name{};  // the cookie's name
  std::map<std::string, std::string> values{};
  Options options{};
};

// length bytes from the system's cryptographic random source; throws Error
// when the source fails, so that nothing is ever signed with a weak key.
std::string RandomKey(std::size_t length);

// The HMAC-SHA256 of data under key (32 bytes); throws Error for an empty
// key or when it cannot be made.
std::string HMACSHA256(std::string_view key, std::string_view data);

// Whether a and b are the same bytes, in a time that depends on their
// lengths alone, so that comparing a signature tells nothing of it.
bool SameBytes(std::string_view a, std::string_view b);

using Clock = std::function<timeutil::Time()>;

class Store {
 public:
  // Cookies signed more than maxAgeSeconds ago are refused. Throws Error for
  // an empty key.
  Store(std::string key, int64_t maxAgeSeconds, Clock clock = timeutil::Time::Now);

  // The session of the cookie with that name: a new, empty one when the
  // request has none; throws Error when the cookie is there but is not
  // well-formed, not signed with this key under this name, or too old.
  // Asking again within the same request gives the same session object, or
  // the same error again.
  Session& Get(http::Request& request, const std::string& name) const;

  // Writes the session's cookie with its values signed now.
  void Save(http::Answer& answer, const Session& session) const;

 private:
  struct Cache;

  std::string encode(const std::string& name, const std::map<std::string, std::string>& values) const;
  std::map<std::string, std::string> decode(const std::string& name, const std::string& value) const;
  std::string sign(const std::string& name, std::string_view stampedValues) const;

  std::string key_;
  int64_t maxAge_;
  Clock clock_;
  http::ContextKey<Cache> cacheKey_{"securecookie sessions"};
};

}  // namespace vrn::platform::securecookie
