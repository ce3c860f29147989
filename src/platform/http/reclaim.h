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

// Free memory at the top of a heap beyond this goes back to the system as
// soon as a large block of that heap is freed, and a heap that grows takes
// this much more than it needs (the allocator's trim threshold and top pad).
inline constexpr int kHeapTopKept = 128 << 10;

// Gives back the free memory at the top of the calling thread's own heap,
// all of it. malloc_trim cannot shrink the heap of another arena than the
// main one from its top, where everything a handler freed ends up once it
// has merged; glibc only does so when a large block of that arena is freed,
// and then keeps kHeapTopKept of it, which over the dozens of arenas of a
// server's threads adds up. For a thread that has just freed much, such as
// a worker whose handler built a large answer.
void TrimThisThreadsHeap();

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
