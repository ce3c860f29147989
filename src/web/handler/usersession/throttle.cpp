#include "web/handler/usersession/throttle.h"

#include <algorithm>
#include <utility>

namespace vrn::web::handler::usersession {

namespace {

using std::chrono::steady_clock;

// Windows that ended are dropped once this many are kept, so that a flood
// of made-up accounts cannot grow the maps without bound.
constexpr std::size_t kSweepAt = 4096;

template <class Windows>
int retryAfter(const Windows& windows, std::string_view key, steady_clock::time_point now) {
  const auto it = windows.find(std::string(key));
  if (it == windows.end() || it->second.failures < Throttle::kMaxFailures) return 0;
  const auto left = it->second.start + Throttle::kWindow - now;
  if (left <= steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

template <class Windows>
void failed(Windows& windows, std::string_view key, steady_clock::time_point now) {
  auto& w = windows[std::string(key)];
  if (w.failures == 0 || now >= w.start + Throttle::kWindow) w = {now, 0};
  ++w.failures;
}

}  // namespace

Throttle::Throttle(Clock now) : now_(std::move(now)) {}

int Throttle::RetryAfter(std::string_view address, std::string_view account) const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return std::max(retryAfter(addresses_, address, now), retryAfter(accounts_, account, now));
}

void Throttle::Failed(std::string_view address, std::string_view account) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  if (addresses_.size() + accounts_.size() >= kSweepAt) dropEnded(now);
  failed(addresses_, address, now);
  failed(accounts_, account, now);
}

void Throttle::Succeeded(std::string_view address, std::string_view account) {
  std::lock_guard lock(mu_);
  addresses_.erase(std::string(address));
  accounts_.erase(std::string(account));
}

void Throttle::dropEnded(steady_clock::time_point now) {
  for (Windows* windows : {&addresses_, &accounts_}) {
    std::erase_if(*windows, [&](const auto& entry) { return now >= entry.second.start + kWindow; });
  }
}

std::string ClientAddress(std::string_view remoteAddr) {
  if (remoteAddr.starts_with('[')) {
    const auto close = remoteAddr.find(']');
    if (close != std::string_view::npos) return std::string(remoteAddr.substr(1, close - 1));
  }
  const auto colon = remoteAddr.rfind(':');
  if (colon == std::string_view::npos || remoteAddr.find(':') != colon) return std::string(remoteAddr);
  return std::string(remoteAddr.substr(0, colon));
}

}  // namespace vrn::web::handler::usersession
