#pragma once
// Failed password checks, counted per client address and per account so
// that neither one address trying many accounts nor many addresses trying
// one account can guess passwords at speed. An account is the one that the
// identifier reaches, whether the guess named it by its name or by its
// e-mail address; an identifier that reaches none counts as typed, so that
// a refusal tells nothing of which accounts exist. Counts live in memory
// only and end with the process.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrn::web::handler::usersession {

class Throttle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // After this many failures within the last window of this length,
  // further attempts wait until the oldest of them is that old.
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};

  explicit Throttle(Clock now = std::chrono::steady_clock::now);

  // Whole seconds until a sign-in from the address to the account may be
  // checked; 0 when it may now.
  int RetryAfter(std::string_view address, std::string_view account) const;
  // The same for a user who is signed in and proves himself again: only the
  // failures from his own address count, so that strangers elsewhere who
  // guess at his account cannot shut him out of his own forms.
  int RetryAfterFrom(std::string_view address) const;
  void Failed(std::string_view address, std::string_view account);
  // The right password forgets the failures that this address made on this
  // account, and no others: not those on other accounts, which would let
  // one address guess on and on by signing in to its own in between, nor
  // those from other addresses.
  void Succeeded(std::string_view address, std::string_view account);

 private:
  struct Failure {
    std::chrono::steady_clock::time_point at;
    std::string other;  // the account of an address's failure, the address of an account's
  };
  // Oldest first; no more than kMaxFailures are kept, for only they can
  // shut anyone out.
  using Failures = std::vector<Failure>;
  using ByKey = std::unordered_map<std::string, Failures>;

  void dropEnded(std::chrono::steady_clock::time_point now);

  Clock now_;
  mutable std::mutex mu_;
  ByKey addresses_;
  ByKey accounts_;
  std::size_t sweepAt_;
};

// The peer's address of an "ip:port" or "[ip]:port" text, without the port.
std::string ClientAddress(std::string_view remoteAddr);

}  // namespace vrn::web::handler::usersession
