// The allocator's settings. vrn runs on jemalloc, which gives memory that
// the process no longer uses back to the system by itself: a background
// thread purges every arena's freed pages once they have lain unused for a
// second, so that an idle server shrinks back within seconds of a burst of
// large bodies, answers or connections, with no trimming on the request
// path and no settings that only the environment at start could make.
// Sanitized builds link no jemalloc: the sanitizer's allocator serves them.

#ifdef VRN_JEMALLOC

#include <jemalloc/jemalloc.h>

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
//  - tcache false: a thread's cache of freed blocks keeps them until the
//    thread allocates again, and a worker that went idle after a load
//    never does: the caches of the workers held a case page's load (+60%
//    of idle RSS) for good, and the slabs around every cached block with
//    it. Without them each allocation takes its arena's lock, which costs
//    a static file about a tenth more processor time than glibc's
//    allocator did and a page still less than it.
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,tcache:false";

#endif
