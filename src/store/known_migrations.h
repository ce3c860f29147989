#pragma once
// The migrations this build was made with: the file names of
// migrations/sqlite3 in the source tree when the build was configured (a
// file added there configures the build anew). The code of the stores
// expects the schema they make, so the server refuses to start on a
// migrations folder that lacks any of them.

#include <string>
#include <vector>

namespace vrn::store {

// In the order the runner applies them.
const std::vector<std::string>& KnownMigrations();

}  // namespace vrn::store
