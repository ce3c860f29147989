#include "platform/http/reclaim.h"

#include <malloc.h>

#include <cstdlib>
#include <mutex>

namespace vrn::platform::http {

namespace {

// Freeing a block of at least 64 KiB merges the small freed blocks of its
// arena and shrinks the heap's top; this one stays below the size from which
// blocks get mappings of their own.
constexpr std::size_t kTrimmingBlock = std::size_t{128} << 10;

}  // namespace

void TrimThisThreadsHeap() {
  // The settings are the process's: one thread at a time lowers them, or
  // another could raise them again before this one's free. Meanwhile other
  // threads' frees may give back their heaps' tops too, and heaps grow in
  // smaller steps, which does no harm.
  static std::mutex one;
  std::lock_guard lock(one);
  mallopt(M_TRIM_THRESHOLD, 0);
  mallopt(M_TOP_PAD, 0);
  // Through a volatile pointer: the pair must not be optimized away.
  void* volatile block = std::malloc(kTrimmingBlock);
  std::free(block);
  mallopt(M_TOP_PAD, kHeapTopKept);
  mallopt(M_TRIM_THRESHOLD, kHeapTopKept);
}

bool Reclaim::Tick() {
  if (noted_.load(std::memory_order_relaxed) < threshold_) return false;
  noted_.store(0, std::memory_order_relaxed);
  // Every arena, not only the main one: the workers' answers live in theirs.
  malloc_trim(0);
  return true;
}

}  // namespace vrn::platform::http
