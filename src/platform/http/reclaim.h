#pragma once
// Gives memory that the process freed back to the system. glibc keeps what
// is freed in its arenas for later allocations, so after a burst of large
// bodies, large answers or many connections the process would go on holding
// that memory while idle. The server notes what it frees and trims the
// arenas once a tick when enough was noted: a steady load of small answers
// never pays for a trim. Internal to the server.

#include <atomic>
#include <cstddef>

namespace vrn::platform::http {

class Reclaim {
 public:
  explicit Reclaim(std::size_t threshold) : threshold_(threshold) {}
  // Bytes freed; from any thread.
  void Note(std::size_t bytes) { noted_.fetch_add(bytes, std::memory_order_relaxed); }
  // Trims the arenas when at least the threshold was noted since the last
  // trim; whether it did.
  bool Tick();

 private:
  const std::size_t threshold_;
  std::atomic<std::size_t> noted_{0};
};

}  // namespace vrn::platform::http
