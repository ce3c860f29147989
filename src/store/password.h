#pragma once
// Password hashes: bcrypt at cost 10 through libxcrypt, compared in
// constant time. bcrypt reads at most 72 bytes and stops at a NUL byte, so
// a password it would cut is refused instead: two different passwords never
// share a hash.
//
// A hash takes tens of milliseconds of one core, so hashing goes through one
// gate of the process with about half the cores as slots: a burst of
// sign-ins waits its turn instead of starving every other request.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "domain/user/user.h"

namespace vrn::store {

inline constexpr int kPasswordCost = 10;
inline constexpr std::size_t kMaxPasswordBytes = domain::user::kMaxPasswordBytes;

// Lets at most `slots` callers run at once; the others wait until one ends.
class Gate {
 public:
  explicit Gate(int slots);

  template <typename F>
  decltype(auto) Through(F&& f) {
    const Slot slot(*this);
    return std::forward<F>(f)();
  }

  int Slots() const { return slots_; }
  // How many callers have gone through, or are going through, so far.
  std::uint64_t Passed() const;

 private:
  // Held while its caller runs; given back also when the caller throws.
  class Slot {
   public:
    explicit Slot(Gate& g);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    Gate& gate_;
  };

  const int slots_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  int busy_ = 0;
  std::uint64_t passed_ = 0;
};

// The gate of every hash of the process: half the cores, at least one.
Gate& HashingGate();

// A new "$2a$10$..." hash with a fresh salt. A password longer than 72
// bytes, one holding a NUL byte and a failure of the system's random source
// are Errors.
std::string HashPassword(std::string_view password);

// Whether password matches the stored hash. A password that HashPassword
// would refuse matches nothing, after as much work as any other; a stored
// hash that is no usable bcrypt hash is an Error.
bool CheckPassword(std::string_view password, std::string_view hash);

// The same work as CheckPassword for an account that does not exist, so
// that the time of an answer does not tell whether it does.
void CheckPasswordOfNobody(std::string_view password);

}  // namespace vrn::store
