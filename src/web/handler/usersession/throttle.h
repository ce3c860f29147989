#pragma once
// Failed password checks, counted so that guessing is slow while no
// stranger can keep an owner out of his account. The sign-in and the
// profile form's check of the current password (a sign-in of the user's
// name) count here alike.
//
// Two counts, each of at most kMaxFailures within kWindow:
// - Per client address: the failures from that address on any identifier.
//   An IPv4 address counts whole and an IPv6 address by its /64
//   (allowance::CountedAddress), so every client behind one address or one
//   network shares one count: one address can have kMaxFailures wrong
//   guesses a window, whatever it guesses at.
// - Per identifier, as typed (a user name or an e-mail address alike): the
//   failures on it from any address. The identifier is never resolved to
//   its account, so neither an answer nor a count links a name to an
//   e-mail address, and a known identifier is counted as an unknown one is.
//   Past its limit an identifier holds back only the addresses that took
//   part in its failures of the window; an address that made no failed try
//   on it still gets its password checked, so that the owner signs in
//   beside a stranger's guesses. Guesses on one identifier are so bounded
//   by kMaxFailures a window plus one per fresh address, and each of those
//   addresses by its own count.
// The right password forgets what its own address failed on that
// identifier, and nothing else: neither the failures of other addresses,
// nor those on other identifiers, which one address could otherwise wipe
// out by signing in to its own account in between.
//
// What is kept: for each failure its time and two keys of a fixed size
// (keyed digests of the address and of the identifier), never the texts;
// an identifier longer than kMaxIdentifierBytes is refused before anything
// counts it (Countable). Failures end with their window and the tables are
// swept once a window, so they hold only what was counted in a span of two
// windows; since each address gets at most kMaxFailures a window, and each
// failure takes a run of the password hashing gate, that is bounded by the
// rate of requests that the address counts let through. Counts live in
// memory only and end with the process.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/user/user.h"
#include "platform/allowance/allowance.h"

namespace vrn::web::handler::usersession {

class Throttle {
 public:
  using Clock = platform::allowance::Clock;

  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};
  // No account has a longer name or e-mail address.
  static constexpr std::size_t kMaxIdentifierBytes =
      std::max(domain::user::kMaxAccountNameBytes, domain::user::kMaxEmailBytes);

  explicit Throttle(Clock now = std::chrono::steady_clock::now);

  // Whether an identifier can name an account at all, and so be counted.
  static bool Countable(std::string_view identifier) { return identifier.size() <= kMaxIdentifierBytes; }

  // Whole seconds until the password of a sign-in from the peer
  // (remoteAddr, "ip:port") with the identifier may be checked; 0 when it
  // may now.
  int RetryAfter(std::string_view remoteAddr, std::string_view identifier) const;
  // A wrong password.
  void Failed(std::string_view remoteAddr, std::string_view identifier);
  void Succeeded(std::string_view remoteAddr, std::string_view identifier);

  // The addresses and identifiers kept.
  std::size_t Kept() const;

 private:
  using Key = platform::allowance::Key;
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Failure {
    TimePoint at;
    Key address;
  };
  using Failures = std::vector<Failure>;  // oldest first

  Key addressKey(std::string_view remoteAddr) const;
  Key identifierKey(std::string_view identifier) const;
  int identifierWait(const Key& identifier, const Key& address, TimePoint now) const;
  void sweep(TimePoint now);

  Clock now_;
  platform::allowance::Keyer keyer_;
  platform::allowance::Allowance addresses_;  // each failure tagged with its identifier
  mutable std::mutex mu_;                     // guards what follows
  std::unordered_map<Key, Failures, platform::allowance::KeyHash> identifiers_;
  TimePoint sweptAt_;
};

}  // namespace vrn::web::handler::usersession
