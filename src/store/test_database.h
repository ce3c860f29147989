#pragma once
// For tests of the stores only: a fresh database file with the whole schema
// below a temporary folder, opened by InitializeDatabase as the process-wide
// engine (each test runs in a process of its own).

#include <filesystem>

#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"
#include "store/database.h"

namespace vrn::store {

class TestDatabase {
 public:
  TestDatabase() { InitializeDatabase(dir_.Path() / "data", platform::testutil::SourceDir()); }

  platform::mapper::Engine& Engine() { return engine(); }
  const std::filesystem::path& Dir() const { return dir_.Path(); }

 private:
  platform::testutil::TempDir dir_;
};

}  // namespace vrn::store
