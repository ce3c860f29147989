#pragma once
// The allocator's settings that cannot be made from inside the process.
//
// glibc keeps a few freed blocks of each small size per thread, outside its
// arenas, for quick reuse. After a burst of connections these blocks lie
// scattered over the heaps of the I/O threads, and every one holds the pages
// around it: malloc_trim cannot give back what lies between them, and an
// idle server kept about 40% more memory than before the burst. The caches
// can only be turned off when a process starts, from its environment, so
// a server starts itself once more with them off.

namespace vrn::platform::http {

// Replaces the process with the same program and arguments, its per-thread
// caches of freed blocks off; returns only when it cannot, when it is the
// restarted process, when whoever started it chose the cache's size, or
// when another allocator stands in for glibc's (in sanitized builds).
// Call it first, before any thread starts.
void RestartWithoutThreadCaches(char** argv);

}  // namespace vrn::platform::http
