#pragma once
// Database start-up and the process-wide engine of the stores.

#include <filesystem>

#include "platform/mapper/engine.h"

namespace vrn::store {

// Called once at start-up, after the configuration is loaded and the working
// directory is the base path:
//   1. creates the data directory (mode 0700, parents too) and logs
//      "Loading sqlite database from: <dataDir>", also when creating failed;
//   2. opens <dataDir>/vrn.db (created with mode 0600) as the engine;
//   3. applies the pending migrations of <basePath>/migrations/sqlite3,
//      synchronises the mapper-made tables system_settings and comment
//      (also when the migrations failed), logs "Applied <n> migrations"; a
//      folder that lacks a migration this build was made with
//      (KnownMigrations) is refused, the folder and the missing files named
//      in the message, and so is a database that records migrations the
//      folder lacks (made by a newer release), the migrations named; either
//      before anything of the database changes;
//   4. loads the stored system settings as the process-wide record.
// Any failure throws; the entry point ends start-up with its message, which
// from step 2 on reads "database <dataDir>/vrn.db: <cause>". A relative
// data directory lies below the working directory.
void InitializeDatabase(const std::filesystem::path& dataDir, const std::filesystem::path& basePath);

// The engine that InitializeDatabase opened, for the whole run. Using it
// before is a programming error and aborts.
platform::mapper::Engine& engine();

// Closes the engine and every connection, once the server has stopped and
// no request holds one: the write-ahead log goes back into the database
// file and is removed, so that a stopped site is one file.
void CloseDatabase();

}  // namespace vrn::store
