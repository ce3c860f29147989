#pragma once
// Counts of what clients do, per key, within a sliding window: the tables
// behind limits on what one client may do how often.
//
// A key is a keyed digest of what it stands for (a client's address, a
// typed name), so that an entry has the same small size whatever a client
// sends, and nobody outside the process can pick texts whose keys collide.
// A table keeps only what still counts: a key's events end with their
// window, and once a window the table drops every key whose events all
// ended, so it never holds more than the events of a span of two windows.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrn::platform::allowance {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct Key {
  std::array<unsigned char, 16> bytes{};
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept;
};

// Makes keys under a secret of its own, drawn from the system's random
// source when it is made (which throws std::runtime_error when the source
// fails). The kind keeps keys of different things apart: an address and a
// name of the same text have different keys.
class Keyer {
 public:
  Keyer();
  Key Of(std::string_view kind, std::string_view text) const;

 private:
  std::string secret_;
};

// The address that a client is counted by, from a peer's "ip:port" or
// "[ip]:port": an IPv4 address whole, an IPv6 address by its /64 network,
// which is what one subscriber is given (so that the addresses of one
// network count as one); a text that is neither, as it is.
std::string CountedAddress(std::string_view remoteAddr);

// Whole seconds from now until the time point, at least 1 while it is ahead.
int SecondsUntil(std::chrono::steady_clock::time_point t, std::chrono::steady_clock::time_point now);

// At most limit events per key within any window: a key that has had that
// many in the last window waits until the oldest of them is a window old.
// An event may carry a tag (another key), by which a caller can forget some
// of a key's events again. A table keeps no more than limit events per key.
// Safe for concurrent use.
class Allowance {
 public:
  Allowance(int limit, std::chrono::seconds window, Clock now = std::chrono::steady_clock::now);

  int Limit() const { return limit_; }
  std::chrono::seconds Window() const { return window_; }

  // Whole seconds until the key may have another event; 0 when it may now.
  int RetryAfter(const Key& who) const;
  void Count(const Key& who, const Key& tag = {});
  // RetryAfter and, when it is 0, Count, at once: 0 when the event was
  // counted, else the wait, and nothing counted.
  int Take(const Key& who, const Key& tag = {});
  // Drops the key's events of that tag.
  void Forget(const Key& who, const Key& tag);
  // The keys kept.
  std::size_t Size() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Event {
    TimePoint at;
    Key tag;
  };
  using Events = std::vector<Event>;  // oldest first, at most limit_

  int retryAfter(const Key& who, TimePoint now) const;
  void count(const Key& who, const Key& tag, TimePoint now);
  void sweep(TimePoint now);

  const int limit_;
  const std::chrono::seconds window_;
  Clock now_;
  mutable std::mutex mu_;
  std::unordered_map<Key, Events, KeyHash> byKey_;
  TimePoint sweptAt_;
};

}  // namespace vrn::platform::allowance
