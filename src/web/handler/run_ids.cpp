/*
 * Makes run ids and checks those that are posted back. A signed id is the hex form of 16 random
 * bytes and a shortened HMAC over them and the fields of RunIDFor, so no list of issued ids is
 * needed: RunIDMadeFor signs the id's own random part again and compares. The Posted functions
 * judge the form alone, and a run's id still has to go through RunIDMadeFor. Signing and checking
 * share one process-wide key; once UseRunIDKey replaces it, ids signed with the former key no
 * longer match.
 */
#include "web/handler/run_ids.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/securecookie/codec.h"
#include "platform/securecookie/securecookie.h"

namespace vrn::web::handler {

namespace {

namespace sc = platform::securecookie;

constexpr std::size_t kRandomBytes = 16;
constexpr std::size_t kSignatureBytes = 16;  // of the HMAC-SHA256's 32
// 2 * 16 = 32 digits, against 2 * (16 + 16) = 64 for a run's id, so the length alone tells the two
// kinds apart.
constexpr std::size_t kCommentIDDigits = 2 * kRandomBytes;
constexpr std::size_t kRunIDDigits = 2 * (kRandomBytes + kSignatureBytes);

struct Key {
  std::mutex mu;
  std::string key = sc::RandomKey(32);
};

Key& processKey() {
  static Key k;
  return k;
}

// Returns a copy, so that the lock is not held while signing and a key set meanwhile cannot change
// the bytes in use.
std::string keyInUse() {
  Key& k = processKey();
  const std::lock_guard<std::mutex> lock(k.mu);
  return k.key;
}

// The signature of the random part for f. The fields are length-prefixed,
// so that no two subjects sign the same bytes.
std::string signature(std::string_view random, const RunIDFor& f) {
  const std::string data = sc::EncodeValues({{"kind", f.isCase ? "case" : "sequence"},
                                              {"name", f.name},
                                              {"random", std::string(random)},
                                              {"row", std::to_string(f.row)},
                                              {"user", f.user}});
  return sc::HMACSHA256(keyInUse(), data).substr(0, kSignatureBytes);
}

// The posted "runID" if it is digits long and lower-case hexadecimal.
std::optional<std::string> postedOfLength(const platform::http::Request& r, std::size_t digits) {
  // A missing field and an empty one both come out as "", which is an answer of its own and not a
  // refusal.
  std::string id = r.FormValue("runID").value_or("");
  if (id.empty()) return id;
  if (id.size() != digits || id.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return id;
}

}  // namespace

std::string NewRunID() { return sc::HexEncode(sc::RandomKey(kRandomBytes)); }

std::optional<std::string> PostedRunID(const platform::http::Request& r) {
  return postedOfLength(r, kCommentIDDigits);
}

RunIDFor RunIDForTest(const domain::user::User* user, const domain::test::Case& c) {
  return {user ? user->Name : "", true, c.Id, c.Name};
}

RunIDFor RunIDForTest(const domain::user::User* user, const domain::test::Sequence& s) {
  return {user ? user->Name : "", false, s.Id, s.Name};
}

std::string NewSignedRunID(const RunIDFor& f) {
  const std::string random = sc::RandomKey(kRandomBytes);
  return sc::HexEncode(random + signature(random, f));
}

bool RunIDMadeFor(std::string_view id, const RunIDFor& f) {
  // 64 digits decode to 32 bytes, so both substr calls below stay within range.
  if (id.size() != kRunIDDigits) return false;
  const std::optional<std::string> bytes = sc::HexDecode(id);
  if (!bytes) return false;
  const std::string_view random = std::string_view(*bytes).substr(0, kRandomBytes);
  return sc::SameBytes(std::string_view(*bytes).substr(kRandomBytes), signature(random, f));
}

std::optional<std::string> PostedSignedRunID(const platform::http::Request& r) {
  return postedOfLength(r, kRunIDDigits);
}

void UseRunIDKey(std::string key) {
  Key& k = processKey();
  const std::lock_guard<std::mutex> lock(k.mu);
  k.key = std::move(key);
}

}  // namespace vrn::web::handler
