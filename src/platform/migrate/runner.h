#pragma once
// Applies the pending migrations of a folder: each ".sql" file, in the order
// of Before, that the bookkeeping table does not list yet. Each file runs in
// a transaction of its own together with its bookkeeping row, so a file that
// fails leaves nothing behind and is not recorded. Only up sections run.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mapper/engine.h"
#include "platform/migrate/migration.h"

namespace vrn::platform::migrate {

// The table that lists the applied migrations: id (the file name) and
// applied_at (the time in the mapper's form).
inline constexpr const char* kTable = "applied_migrations";

// The refusal of a database whose bookkeeping lists migrations that the
// folder does not have: another release, a newer one, changed it in ways
// this one cannot know, so nothing of it is changed. IDs() names them in
// the order they run.
class UnknownMigrationsError : public Error {
 public:
  explicit UnknownMigrationsError(std::vector<std::string> ids);
  const std::vector<std::string>& IDs() const { return ids_; }

 private:
  std::vector<std::string> ids_;
};

// The refusal of a folder that lacks migrations its caller needs: the code
// that runs on the database expects what they make, so none is applied.
// IDs() names them in the order they run.
class MissingMigrationsError : public Error {
 public:
  MissingMigrationsError(const std::filesystem::path& folder, std::vector<std::string> ids);
  const std::vector<std::string>& IDs() const { return ids_; }

 private:
  std::vector<std::string> ids_;
};

// Returns how many migrations this call applied. A missing or unreadable
// folder, a file that does not parse and a failing statement are an Error
// whose Applied() tells how many had been applied before it. A folder that
// lacks one of the required files (by name) is refused with the
// MissingMigrationsError, and a database that lists a migration the folder
// lacks with the UnknownMigrationsError, in this order and before the
// database is touched. Files of the folder beyond the required ones are
// applied like the others.
int Apply(mapper::Engine& engine, const std::filesystem::path& folder, const std::vector<std::string>& required = {});

}  // namespace vrn::platform::migrate
