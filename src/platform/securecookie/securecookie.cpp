/*
 * Signs session values into a cookie and takes them back only when signature, age and form all
 * hold. Save goes through encode, which stamps, signs and converts to hexadecimal; Get goes
 * through decode, which checks the signature before it looks at the stamp or the values. Both rely
 * on sign, so name and content are bound together the same way on either side. Get keeps its
 * outcome, a session or an error, in the request, while the Store itself stays unchanged.
 */
#include "platform/securecookie/securecookie.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <exception>
#include <limits>
#include <utility>

#include "platform/securecookie/codec.h"

// A cookie value is the hexadecimal form of
//   stamp (8 bytes, big-endian Unix seconds) | encoded values | HMAC (32 bytes)
// where the HMAC covers the cookie's name, a zero byte, the stamp and the
// values. Cookie names never hold a zero byte, so no two (name, content)
// pairs sign the same bytes, and a cookie cannot be moved to another name.

namespace vrn::platform::securecookie {
namespace {

constexpr std::size_t kStampSize = 8;
constexpr std::size_t kMacSize = 32;  // SHA-256

// Takes the oldest entry off the thread's OpenSSL error queue, so a second call for the same
// failure may give another reason or none.
std::string openSSLError() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The fixed width puts the values at a known offset. Going through uint64_t also carries a
// negative time, which decodeStamp turns back.
std::string encodeStamp(int64_t unixSeconds) {
  const auto u = static_cast<uint64_t>(unixSeconds);
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((u >> shift) & 0xFF);
  return out;
}

// Reads the first 8 bytes and ignores the rest, so decode can pass the whole signed part. The
// caller must have checked the length.
int64_t decodeStamp(std::string_view bytes) {
  uint64_t u = 0;
  for (std::size_t i = 0; i < kStampSize; ++i) u = (u << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<int64_t>(u);
}

}  // namespace

struct Store::Cache {
  // A null error means that the session can be handed out. With an error set, the session beside
  // it has no values and Get throws instead.
  struct Entry {
    Session session;
    std::exception_ptr error;
  };
  std::map<std::string, Entry> entries;  // by cookie name; nodes stay put
};

std::string RandomKey(std::size_t length) {
  // RAND_bytes takes its count as an int, so the range is checked before the cast below.
  if (length == 0 || length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error("a signing key needs a length between 1 and INT_MAX bytes");
  }
  std::string key(length, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(length)) != 1) {
    throw Error("no random bytes for a signing key: " + openSSLError());
  }
  return key;
}

std::string HMACSHA256(std::string_view key, std::string_view data) {
  if (key.empty() || key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error("a signing key needs a length between 1 and INT_MAX bytes");
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Data may be empty, the key may not. A digest of another length counts as a failure just as a
  // null result does.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), mac, &length) == nullptr ||
      length != kMacSize) {
    throw Error("cannot sign: " + openSSLError());
  }
  return std::string(reinterpret_cast<const char*>(mac), length);
}

// The sizes must be compared first, because CRYPTO_memcmp reads a.size() bytes from both sides.
// Unlike memcmp it does not stop at the first difference.
bool SameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Store::Store(std::string key, int64_t maxAgeSeconds, Clock clock)
    : key_(std::move(key)), maxAge_(maxAgeSeconds), clock_(std::move(clock)) {
  // Tests the member, since the parameter has been moved from by now.
  if (key_.empty()) throw Error("a cookie store needs a signing key");
}

Session& Store::Get(http::Request& request, const std::string& name) const {
  Cache* cache = request.Value(cacheKey_);
  if (cache == nullptr) {
    request.SetValue(cacheKey_, Cache{});
    // Asked for again because the pointer must lead to the Cache the request holds, not to the
    // temporary passed in.
    cache = request.Value(cacheKey_);
  }
  // An entry already there is left alone, so changes made to a session earlier in the request
  // survive. The flag tells whether the cookie still has to be decoded.
  auto [it, fresh] = cache->entries.try_emplace(name, Cache::Entry{Session{.name = name}, nullptr});
  Cache::Entry& entry = it->second;
  if (fresh) {
    if (const auto value = request.Cookie(name)) {
      try {
        entry.session.values = decode(name, *value);
      } catch (const Error&) {
        // Stored instead of passed on at once, so that later calls throw the same error without
        // decoding again.
        entry.error = std::current_exception();
      }
    }
  }
  if (entry.error) std::rethrow_exception(entry.error);
  return entry.session;
}

void Store::Save(http::Answer& answer, const Session& session) const {
  const Options& o = session.options;
  http::Cookie cookie{.name = session.name,
                      .path = o.path,
                      .maxAge = o.maxAge,
                      .httpOnly = o.httpOnly,
                      .secure = o.secure,
                      .sameSite = o.sameSite};
  // Nothing is signed here: the value stays empty, and one second into 1970 is long past for a
  // browser.
  if (o.maxAge < 0) {
    cookie.expires = timeutil::Time::FromUnix(1);
  } else {
    cookie.value = encode(session.name, session.values);
    if (o.maxAge > 0) cookie.expires = clock_().Add(o.maxAge * timeutil::kSecond);
  }
  answer.SetCookie(cookie);
}

std::string Store::encode(const std::string& name, const std::map<std::string, std::string>& values) const {
  // The values ID=jane take 4+2+4+4 = 14 bytes. With 8 for the stamp and 32 for the signature that
  // makes 54 bytes, or 108 hexadecimal digits.
  std::string content = encodeStamp(clock_().Unix()) + EncodeValues(values);
  content += sign(name, content);
  return HexEncode(content);
}

std::map<std::string, std::string> Store::decode(const std::string& name, const std::string& value) const {
  const auto content = HexDecode(value);
  if (!content) throw Error("the session cookie is not in hexadecimal form");
  // Keeps the subtraction below from wrapping around. Exactly 40 bytes is the form of a session
  // without values.
  if (content->size() < kStampSize + kMacSize) throw Error("the session cookie is too short");
  const std::string_view signedPart = std::string_view(*content).substr(0, content->size() - kMacSize);
  const std::string_view mac = std::string_view(*content).substr(signedPart.size());
  const std::string want = sign(name, signedPart);
  // Both sides are kMacSize long: sign checks its own result, and the minimum above guarantees the
  // tail of the content.
  if (CRYPTO_memcmp(want.data(), mac.data(), kMacSize) != 0) {
    throw Error("the session cookie's signature does not match");
  }
  const int64_t stamp = decodeStamp(signedPart);
  // A cookie exactly maxAge_ seconds old is still accepted: with 3600, an age of 3600 passes and
  // 3601 does not.
  if (stamp < clock_().Unix() - maxAge_) throw Error("the session cookie has expired");
  auto values = DecodeValues(signedPart.substr(kStampSize));
  if (!values) throw Error("the session cookie's values cannot be decoded");
  return std::move(*values);
}

std::string Store::sign(const std::string& name, std::string_view stampedValues) const {
  std::string data = name;
  // Added as a char, which appends one byte; a string literal holding just a zero byte would
  // append nothing.
  data += '\0';
  data += stampedValues;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length) == nullptr ||
      length != kMacSize) {
    throw Error("cannot sign the session cookie: " + openSSLError());
  }
  return std::string(reinterpret_cast<const char*>(mac), length);
}

}  // namespace vrn::platform::securecookie
