#include "store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "domain/contextdomain/contextdomain.h"
#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "platform/migrate/runner.h"
#include "store/comment_row.h"
#include "store/errors.h"
#include "store/known_migrations.h"
#include "store/system_settings.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
namespace mapper = platform::mapper;

std::unique_ptr<mapper::Engine> theEngine;

// Creates every missing folder of the path with mode 0700.
void makeDirectories(const fs::path& dir) {
  fs::path sofar;
  for (const fs::path& part : dir) {
    sofar /= part;
    if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error("mkdir " + sofar.string() + ": " + std::strerror(errno));
    }
  }
  if (!fs::is_directory(dir)) throw Error("mkdir " + dir.string() + ": not a directory");
}

fs::path initDataDir(const fs::path& dataDir) {
  std::exception_ptr failure;
  try {
    makeDirectories(dataDir);
  } catch (...) {
    failure = std::current_exception();
  }
  VRN_LOG_INFO("Loading sqlite database from: {}", dataDir.string());
  if (failure) std::rethrow_exception(failure);
  return dataDir;
}

std::unique_ptr<mapper::Engine> initDBEngine(const fs::path& file) {
  // The file is made here so that it is private from the start; SQLite gives
  // its journal files the same mode.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(std::string("open: ") + std::strerror(errno));
  ::close(fd);
  // A connection given back beyond the idle ones is closed, and the next
  // one opened reads the schema and prepares its statements anew: keep one
  // for each request the server runs at once (twice the cores).
  mapper::Options options;
  options.maxIdleConnections = std::max<std::size_t>(options.maxIdleConnections, 2 * std::thread::hardware_concurrency());
  return std::make_unique<mapper::Engine>(file, options);
}

fs::path initMigrationSource(const fs::path& basePath) { return basePath / "migrations" / "sqlite3"; }

void syncTables(mapper::Engine& e) {
  e.Sync(systemSettingsTable());
  e.Sync(commentTable());
}

// A database of a newer release is left exactly as it is: this release
// must not synchronise tables that the newer one may have changed. So is
// any database when the folder lacks migrations this build was made with:
// the stores would meet a schema they do not know.
void migrateDB(mapper::Engine& e, const fs::path& basePath) {
  int applied = 0;
  std::exception_ptr failure;
  try {
    applied = platform::migrate::Apply(e, initMigrationSource(basePath), KnownMigrations());
  } catch (const platform::migrate::MissingMigrationsError&) {
    throw;
  } catch (const platform::migrate::UnknownMigrationsError&) {
    throw;
  } catch (const platform::migrate::Error& err) {
    applied = err.Applied();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  syncTables(e);
  VRN_LOG_INFO("Applied {} migrations", applied);
  if (failure) std::rethrow_exception(failure);
}

void initContextDomain(mapper::Engine& e) {
  domain::contextdomain::SetGlobalSystemSettings(SystemSettingsSQL(e).GetSystemSettings());
}

}  // namespace

void InitializeDatabase(const fs::path& dataDir, const fs::path& basePath) {
  const fs::path file = initDataDir(dataDir) / "vrn.db";
  // SQLite's own texts ("database or disk is full") say neither which file
  // nor which step.
  try {
    theEngine = initDBEngine(file);
    migrateDB(*theEngine, basePath);
    initContextDomain(*theEngine);
  } catch (const std::exception& e) {
    throw Error(fmt::format("database {}: {}", file.string(), e.what()));
  }
}

mapper::Engine& engine() {
  if (!theEngine) platform::abort::Throw("the database engine is used before InitializeDatabase");
  return *theEngine;
}

void CloseDatabase() { theEngine.reset(); }

}  // namespace vrn::store
