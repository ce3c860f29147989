/*
 * Holds a key back once its last limit_ events all lie within one window. An address is cut to the
 * part that is counted, then digested with a secret into a fixed-size key under which a map keeps
 * event times. The public methods that need the time read the clock before they take the mutex;
 * the private ones expect the lock to be held. No timer removes old events: counting trims the key
 * at hand and, once a window, sweeps the whole table.
 */
#include "platform/allowance/allowance.h"

#include <arpa/inet.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace vrn::platform::allowance {

namespace {

using std::chrono::steady_clock;

constexpr std::size_t kSecretBytes = 32;

// A peer's address without its port, brackets and zone.
std::string_view hostOf(std::string_view remoteAddr) {
  std::string_view host = remoteAddr;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    host = close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(':') == colon) {
    host = host.substr(0, colon);  // one colon: IPv4 with its port; more: IPv6 without one
  }
  return host.substr(0, host.find('%'));
}

}  // namespace

std::size_t KeyHash::operator()(const Key& k) const noexcept {
  // The key is a digest already: any of its bytes are as good as a hash.
  std::size_t h = 0;
  std::memcpy(&h, k.bytes.data(), sizeof h);
  return h;
}

Keyer::Keyer() : secret_(kSecretBytes, '\0') {
  if (RAND_bytes(reinterpret_cast<unsigned char*>(secret_.data()), static_cast<int>(secret_.size())) != 1) {
    throw std::runtime_error("no random bytes for the keys of the limits");
  }
}

Key Keyer::Of(std::string_view kind, std::string_view text) const {
  std::string data;
  data.reserve(kind.size() + 1 + text.size());
  // The zero byte marks where the kind ends; without it "ab" with "c" and "a" with "bc" would give
  // the same data and the same key.
  data.append(kind).push_back('\0');
  data.append(text);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length) == nullptr) {
    throw std::runtime_error("cannot make the key of a limit");
  }
  Key k;
  // SHA-256 gives 32 bytes, of which the key keeps the first 16.
  std::memcpy(k.bytes.data(), mac, std::min<std::size_t>(length, k.bytes.size()));
  return k;
}

std::string CountedAddress(std::string_view remoteAddr) {
  const std::string host(hostOf(remoteAddr));
  unsigned char v4[4];
  if (inet_pton(AF_INET, host.c_str(), v4) == 1) return host;
  unsigned char v6[16];
  if (inet_pton(AF_INET6, host.c_str(), v6) != 1) return std::string(remoteAddr);
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN];
  // This comes before the lower half is cleared: clearing would turn every mapped IPv4 client into
  // the same ::/64.
  if (std::memcmp(v6, kMapped, sizeof kMapped) == 0) {
    return inet_ntop(AF_INET, v6 + 12, text, sizeof text) ? std::string(text) : host;
  }
  std::memset(v6 + 8, 0, 8);
  return inet_ntop(AF_INET6, v6, text, sizeof text) ? std::string(text) + "/64" : host;
}

int SecondsUntil(steady_clock::time_point t, steady_clock::time_point now) {
  if (t <= now) return 0;
  // Rounding up keeps a caller from coming back too early: 500 ms left gives 1, not 0.
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(t - now).count());
}

// A limit below 1 becomes 1, since count would otherwise erase from an empty vector. sweptAt_
// calls now_, so now_ must stay declared before it.
Allowance::Allowance(int limit, std::chrono::seconds window, Clock now)
    : limit_(std::max(1, limit)), window_(window), now_(std::move(now)), sweptAt_(now_()) {}

int Allowance::RetryAfter(const Key& who) const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return retryAfter(who, now);
}

void Allowance::Count(const Key& who, const Key& tag) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  count(who, tag, now);
}

int Allowance::Take(const Key& who, const Key& tag) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  // Check and count share one lock, so two threads cannot both take the last free place.
  if (const int wait = retryAfter(who, now)) return wait;
  count(who, tag, now);
  return 0;
}

void Allowance::Forget(const Key& who, const Key& tag) {
  std::lock_guard lock(mu_);
  const auto it = byKey_.find(who);
  if (it == byKey_.end()) return;
  std::erase_if(it->second, [&](const Event& e) { return e.tag == tag; });
  // No key may stay with an empty vector, because sweep reads back() of each entry.
  if (it->second.empty()) byKey_.erase(it);
}

std::size_t Allowance::Size() const {
  std::lock_guard lock(mu_);
  return byKey_.size();
}

int Allowance::retryAfter(const Key& who, TimePoint now) const {
  const auto it = byKey_.find(who);
  if (it == byKey_.end() || it->second.size() < static_cast<std::size_t>(limit_)) return 0;
  // With a limit of 3, a window of 60 s and events at 0, 10 and 20, the answer at 30 is 0 + 60 -
  // 30 = 30. An oldest event that has already ended gives 0.
  return SecondsUntil(it->second.front().at + window_, now);
}

void Allowance::count(const Key& who, const Key& tag, TimePoint now) {
  // The sweep must come before byKey_[who]: that may add an empty vector, and sweeping could erase
  // the entry that events refers to.
  if (now >= sweptAt_ + window_) sweep(now);
  auto& events = byKey_[who];
  std::erase_if(events, [&](const Event& e) { return e.at + window_ <= now; });
  // Only the newest limit_ events can hold a key back.
  if (events.size() >= static_cast<std::size_t>(limit_)) events.erase(events.begin());
  if (events.capacity() == 0) events.reserve(static_cast<std::size_t>(limit_));
  events.push_back({now, tag});
}

void Allowance::sweep(TimePoint now) {
  std::erase_if(byKey_, [&](const auto& entry) { return entry.second.back().at + window_ <= now; });
  // A flood leaves its buckets behind: a table far larger than its keys is
  // made anew.
  if (byKey_.bucket_count() > 4 * byKey_.size() + 64) {
    std::unordered_map<Key, Events, KeyHash> kept(std::make_move_iterator(byKey_.begin()),
                                                  std::make_move_iterator(byKey_.end()));
    byKey_.swap(kept);
  }
  sweptAt_ = now;
}

}  // namespace vrn::platform::allowance
