// The allocator's settings. vrn runs on jemalloc, which gives memory that
// the process no longer uses back to the system by itself: a background
// thread purges every arena's freed pages once they have lain unused for a
// second, so that an idle server shrinks back within seconds of a burst of
// large bodies, answers or connections, with no trimming on the request
// path and no settings that only the environment at start could make.
// Sanitized builds link no jemalloc: the sanitizer's allocator serves them.

#include "cmd/vrn/allocator.h"

#ifdef VRN_JEMALLOC

#include <jemalloc/jemalloc.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <vector>

// Read once, when the first allocation starts jemalloc, before main; the
// MALLOC_CONF variable may still change a setting, except in a process
// started with more privileges than its user's (a file capability), whose
// environment jemalloc does not trust.
//  - background_thread: purging runs on jemalloc's own thread, so that an
//    arena whose threads went idle still gives its pages back.
//  - dirty_decay_ms: how long freed pages stay for reuse before they go.
//  - muzzy_decay_ms 0: pages go back at once with MADV_DONTNEED; lazily
//    freed ones would still count as the process's memory until the
//    system needs them.
//  - tcache false: no thread keeps a cache of the blocks it freed unless
//    AllocateAs gives it one. A thread that goes idle never allocates
//    again to let its cache shrink: the caches of the workers held a case
//    page's load (+60% of idle RSS) for good, and the slabs around every
//    cached block with it.
//  - narenas 1: the threads that AllocateAs does not bind (start-up, the
//    database's housekeeping, the signals) share one arena: every arena
//    keeps slabs and metadata of its own, which a load leaves behind.
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,tcache:false,narenas:1";

namespace vrn::cmd {
namespace {

std::optional<unsigned> newArena() {
  unsigned arena = 0;
  std::size_t size = sizeof arena;
  if (mallctl("arenas.create", &arena, &size, nullptr, 0) != 0) return std::nullopt;
  return arena;
}

void bindTo(const std::optional<unsigned>& arena) {
  if (!arena) return;
  unsigned index = *arena;
  mallctl("thread.arena", nullptr, nullptr, &index, sizeof index);
}

std::size_t usableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int n = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
  return static_cast<std::size_t>(n > 0 ? n : 1);
}

// The arenas of the server's threads, made when the first thread starts.
struct Arenas {
  Arenas() : io(newArena()) {
    for (std::size_t i = usableProcessors(); i > 0; --i) workers.push_back(newArena());
  }
  std::optional<unsigned> io;
  std::vector<std::optional<unsigned>> workers;
  std::atomic<std::size_t> next{0};  // the workers' arena that the next worker takes
};

Arenas& arenas() {
  static Arenas made;
  return made;
}

}  // namespace

void AllocateAs(platform::http::ThreadKind kind) {
  Arenas& a = arenas();
  if (kind == platform::http::ThreadKind::Worker) return bindTo(a.workers[a.next++ % a.workers.size()]);
  bindTo(a.io);
  bool cached = true;
  mallctl("thread.tcache.enabled", nullptr, nullptr, &cached, sizeof cached);
}

void ReleaseThreadCache() { mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0); }

}  // namespace vrn::cmd

#else

namespace vrn::cmd {

void AllocateAs(platform::http::ThreadKind) {}
void ReleaseThreadCache() {}

}  // namespace vrn::cmd

#endif
