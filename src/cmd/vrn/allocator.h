#pragma once
// How the server's threads take their memory from the allocator that the
// process runs on.

#include "platform/http/server.h"

namespace vrn::cmd {

// Sets up the calling thread, which starts to serve as the kind says. An
// I/O thread keeps a cache of the blocks it freed, from which the many
// small allocations of the requests answered on it (static files) are made
// without a lock, and takes its memory from an arena of the I/O threads
// alone. A worker keeps no cache: a worker that went idle would keep it
// for good, with the pages around every block in it; it takes its memory
// from one of the workers' arenas, as many as the processors the process
// may run on, so that workers seldom wait for each other.
void AllocateAs(platform::http::ThreadKind kind);

// Gives what the calling thread keeps of the blocks it freed back to the
// allocator, which returns the pages to the system once they stay unused;
// for a thread that has gone idle, which would keep them for good.
void ReleaseThreadCache();

}  // namespace vrn::cmd
