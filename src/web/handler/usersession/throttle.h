#pragma once
// Failed sign-ins, counted per client address and per account so that
// neither one address trying many accounts nor many addresses trying one
// account can guess passwords at speed. Counts live in memory only and end
// with the process.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vrn::web::handler::usersession {

class Throttle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // After this many failures within one window of this length, counted from
  // the first of them, further attempts wait until the window is over.
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};

  explicit Throttle(Clock now = std::chrono::steady_clock::now);

  // Whole seconds until the address and the account may try again; 0 when
  // they may now.
  int RetryAfter(std::string_view address, std::string_view account) const;
  void Failed(std::string_view address, std::string_view account);
  // A successful sign-in forgets the failures of both.
  void Succeeded(std::string_view address, std::string_view account);

 private:
  struct Window {
    std::chrono::steady_clock::time_point start;
    int failures = 0;
  };
  using Windows = std::unordered_map<std::string, Window>;

  void dropEnded(std::chrono::steady_clock::time_point now);

  Clock now_;
  mutable std::mutex mu_;
  Windows addresses_;
  Windows accounts_;
};

// The peer's address of an "ip:port" or "[ip]:port" text, without the port.
std::string ClientAddress(std::string_view remoteAddr);

}  // namespace vrn::web::handler::usersession
