#include "platform/http/reclaim.h"

#include <malloc.h>

namespace vrn::platform::http {

bool Reclaim::Tick() {
  if (noted_.load(std::memory_order_relaxed) < threshold_) return false;
  noted_.store(0, std::memory_order_relaxed);
  // Every arena, not only the main one: the workers' answers live in theirs.
  malloc_trim(0);
  return true;
}

}  // namespace vrn::platform::http
