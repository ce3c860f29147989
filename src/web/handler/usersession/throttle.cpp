#include "web/handler/usersession/throttle.h"

#include <algorithm>
#include <utility>

namespace vrn::web::handler::usersession {

namespace {

using std::chrono::steady_clock;

// Keys whose failures all ended are dropped once this many are kept, so
// that a flood of made-up accounts cannot grow the maps without bound; the
// bound grows with what is still counted, so that a sweep costs little per
// failure.
constexpr std::size_t kSweepAt = 4096;

bool ended(const auto& failure, steady_clock::time_point now) { return now >= failure.at + Throttle::kWindow; }

template <class ByKey>
int retryAfter(const ByKey& byKey, std::string_view key, steady_clock::time_point now) {
  const auto it = byKey.find(std::string(key));
  if (it == byKey.end() || it->second.size() < static_cast<std::size_t>(Throttle::kMaxFailures)) return 0;
  const auto left = it->second.front().at + Throttle::kWindow - now;
  if (left <= steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

template <class ByKey>
void failed(ByKey& byKey, std::string_view key, std::string_view other, steady_clock::time_point now) {
  auto& failures = byKey[std::string(key)];
  std::erase_if(failures, [&](const auto& f) { return ended(f, now); });
  if (failures.size() >= static_cast<std::size_t>(Throttle::kMaxFailures)) failures.erase(failures.begin());
  failures.push_back({now, std::string(other)});
}

template <class ByKey>
void forget(ByKey& byKey, std::string_view key, std::string_view other) {
  const auto it = byKey.find(std::string(key));
  if (it == byKey.end()) return;
  std::erase_if(it->second, [&](const auto& f) { return f.other == other; });
  if (it->second.empty()) byKey.erase(it);
}

}  // namespace

Throttle::Throttle(Clock now) : now_(std::move(now)), sweepAt_(kSweepAt) {}

int Throttle::RetryAfter(std::string_view address, std::string_view account) const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return std::max(retryAfter(addresses_, address, now), retryAfter(accounts_, account, now));
}

int Throttle::RetryAfterFrom(std::string_view address) const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return retryAfter(addresses_, address, now);
}

void Throttle::Failed(std::string_view address, std::string_view account) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  if (addresses_.size() + accounts_.size() >= sweepAt_) dropEnded(now);
  failed(addresses_, address, account, now);
  failed(accounts_, account, address, now);
}

void Throttle::Succeeded(std::string_view address, std::string_view account) {
  std::lock_guard lock(mu_);
  forget(addresses_, address, account);
  forget(accounts_, account, address);
}

void Throttle::dropEnded(steady_clock::time_point now) {
  for (ByKey* byKey : {&addresses_, &accounts_}) {
    std::erase_if(*byKey, [&](const auto& entry) { return ended(entry.second.back(), now); });
  }
  sweepAt_ = std::max(kSweepAt, 2 * (addresses_.size() + accounts_.size()));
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
