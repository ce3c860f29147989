#pragma once
// Applies the pending migrations of a folder: each ".sql" file, in the order
// of Before, that the bookkeeping table does not list yet. Each file runs in
// a transaction of its own together with its bookkeeping row, so a file that
// fails leaves nothing behind and is not recorded. Only up sections run.

#include <filesystem>

#include "platform/mapper/engine.h"
#include "platform/migrate/migration.h"

namespace vrn::platform::migrate {

// The table that lists the applied migrations: id (the file name) and
// applied_at (the time in the mapper's form).
inline constexpr const char* kTable = "applied_migrations";

// Returns how many migrations this call applied. A missing or unreadable
// folder, a file that does not parse and a failing statement are an Error
// whose Applied() tells how many had been applied before it.
int Apply(mapper::Engine& engine, const std::filesystem::path& folder);

}  // namespace vrn::platform::migrate
