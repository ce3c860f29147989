/*
 * Runs InitializeDatabase against temporary directories and checks three results together: the log
 * text on stderr, the message of the exception and what is left on disk or in the tables. Each
 * fixture starts from its own copy of the base path, so a test may remove, add or move migration
 * files freely. The engine and the global system settings belong to the process, though, and pass
 * from one test to the next. That is why the check of engine() before start-up runs in a child
 * process.
 */
#include "store/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "domain/contextdomain/contextdomain.h"
#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"
#include "store/known_migrations.h"
#include "store/system_settings.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
using platform::testutil::TempDir;

// The migration files the repository ships, all of which a fresh database
// gets.
constexpr int kShippedMigrations = 15;
// With 15 shipped files this reads "Applied 15 migrations", so adding a migration means raising
// the constant above.
const std::string kAppliedAll = "Applied " + std::to_string(kShippedMigrations) + " migrations";

// A missing path does not throw here: status reports perms::unknown, which equals none of the
// expected modes, so the check fails with a readable difference.
fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions(); }

// Runs InitializeDatabase and returns what it logged, or the error's text
// after the log.
std::string initialize(const fs::path& dataDir, const fs::path& basePath, std::string* error = nullptr) {
  platform::log::Init(false);
  // The capture has to be ended before another can begin, so exceptions are caught between the two
  // calls and the log survives a failed start.
  testing::internal::CaptureStderr();
  try {
    InitializeDatabase(dataDir, basePath);
  } catch (const std::exception& e) {
    // Without an error pointer the failure is dropped, and the caller has to notice it in the log.
    // On success the string is left untouched, so an empty one means that nothing was thrown.
    if (error) *error = e.what();
  }
  return testing::internal::GetCapturedStderr();
}

class DatabaseTest : public testing::Test {
 protected:
  // The mask holds for the whole process and is not put back. 022 takes away only write bits of
  // group and others, so 0700 and 0600 come through whole, while a mode of 0666 would end as 0644
  // and be noticed.
  DatabaseTest() {
    ::umask(022);  // the usual mask, which leaves the modes asked for as they are
    platform::testutil::CopyBasePath(base_.Path());
  }

  // Two levels below the base path, so that a start has a parent directory to create as well.
  fs::path dataDir() const { return base_.Path() / "var" / "data"; }

  TempDir base_;
};

TEST_F(DatabaseTest, AFreshStartCreatesTheDirectoryTheFileAndEveryTable) {
  std::string error;
  const std::string log = initialize(dataDir(), base_.Path(), &error);
  ASSERT_EQ(error, "");
  const auto loading = log.find("Loading sqlite database from: " + dataDir().string() + "\n");
  const auto applied = log.find(kAppliedAll + "\n");
  ASSERT_NE(loading, std::string::npos) << log;
  ASSERT_NE(applied, std::string::npos) << log;
  // Both are offsets into the same captured text, so the smaller one was logged first.
  EXPECT_LT(loading, applied);

  EXPECT_EQ(modeOf(dataDir()), fs::perms(0700));
  EXPECT_EQ(modeOf(base_.Path() / "var"), fs::perms(0700));
  EXPECT_EQ(modeOf(dataDir() / "vrn.db"), fs::perms(0600));
  EXPECT_EQ(modeOf(dataDir() / "vrn.db-wal"), fs::perms(0600));  // the journal inherits the file's mode
  // Nothing has been stored yet, so the loaded record has to equal a default-made one.
  EXPECT_EQ(*domain::contextdomain::GetGlobalSystemSettings(), domain::system::SystemSettings{});
}

TEST_F(DatabaseTest, ASecondStartAppliesNothingAndLoadsTheStoredSettings) {
  ASSERT_NE(initialize(dataDir(), base_.Path()).find(kAppliedAll), std::string::npos);
  domain::system::SystemSettings s;
  s.GlobalMessage = "stored";
  s.IsRegistrationAllowed = true;
  SystemSettingsSQL(engine()).InsertSystemSettings(s);
  // Clears the process-wide record, so that the values checked below can only come from the
  // database. The second start follows without CloseDatabase, with the first engine still open.
  domain::contextdomain::SetGlobalSystemSettings({});

  const std::string log = initialize(dataDir(), base_.Path());
  EXPECT_NE(log.find("Applied 0 migrations"), std::string::npos) << log;
  const auto current = domain::contextdomain::GetGlobalSystemSettings();
  EXPECT_EQ(current->Id, 1);
  EXPECT_EQ(current->GlobalMessage, "stored");
  EXPECT_TRUE(current->IsRegistrationAllowed);
}

TEST_F(DatabaseTest, WithoutMigrationsTheMapperTablesAreMadeAndStartUpFails) {
  fs::remove_all(base_.Path() / "migrations");
  std::string error;
  const std::string log = initialize(dataDir(), base_.Path(), &error);
  EXPECT_NE(error.find("migrations"), std::string::npos) << error;
  EXPECT_NE(log.find("Applied 0 migrations"), std::string::npos) << log;
  // The engine can be used although the start threw: it was opened before the migrations were
  // looked for.
  const auto tables = engine().Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('system_settings', 'comment') ORDER BY name");
  ASSERT_EQ(tables.size(), 2u);
}

// A folder that lacks migrations of this build (one of an older release)
// is refused, on a new database and on an upgraded one alike, before the
// database changes: the stores would meet tables they do not know.
TEST_F(DatabaseTest, AFolderThatLacksMigrationsOfThisBuildIsRefused) {
  const fs::path folder = base_.Path() / "migrations" / "sqlite3";
  // Taking the last two needs at least two entries; the third makes sure that the folder still
  // holds a known migration afterwards.
  ASSERT_GE(KnownMigrations().size(), 3u);
  const std::vector<std::string> stale(KnownMigrations().end() - 2, KnownMigrations().end());
  const std::string message = "the migrations folder " + folder.string() + " lacks the migrations " + stale[0] +
                              ", " + stale[1] + " that this release needs";
  for (const bool upgraded : {false, true}) {
    SCOPED_TRACE(upgraded ? "an upgraded database" : "a new database");
    TempDir data;
    if (upgraded) {
      ASSERT_NE(initialize(data.Path(), base_.Path()).find(kAppliedAll), std::string::npos);
    }
    // The data directory also serves as the place to put the files aside. A rename cannot cross
    // file systems, so both temporary directories have to lie on the same one.
    for (const std::string& name : stale) fs::rename(folder / name, data.Path() / name);
    // Lists the names in sqlite_master through an engine of its own, local to the call, so the
    // comparison does not depend on the process-wide one.
    const auto schema = [&] {
      platform::mapper::Engine e(data.Path() / "vrn.db");
      std::string out;
      for (const auto& r : e.Query("SELECT name FROM sqlite_master ORDER BY name")) out += r.Text("name") + " ";
      return out;
    };
    const std::string before = schema();
    std::string error;
    const std::string log = initialize(data.Path(), base_.Path(), &error);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    // In the upgraded round the database records the two moved migrations as well, so both
    // refusals would fit. The one about the folder has to win.
    EXPECT_EQ(error.find("A newer release"), std::string::npos) << error;
    EXPECT_EQ(log.find("Applied"), std::string::npos) << log;
    CloseDatabase();
    EXPECT_EQ(schema(), before);
    // The second round needs the full folder again, since its first start must apply all
    // migrations.
    for (const std::string& name : stale) fs::rename(data.Path() / name, folder / name);
  }
}

TEST_F(DatabaseTest, AFailingMigrationIsCountedAfterTheOnesBefore) {
  // The name sorts behind the shipped files, so those are applied first and the count stays at 15.
  // A file beyond the known migrations is no reason to refuse the folder.
  base_.Write("migrations/sqlite3/99_broken.sql",
              "-- +migrate Up\nCREATE TABLE extra (id INTEGER);\nSELECT * FROM nowhere;\n");
  std::string error;
  const std::string log = initialize(dataDir(), base_.Path(), &error);
  EXPECT_NE(error.find("99_broken.sql"), std::string::npos) << error;
  EXPECT_NE(log.find(kAppliedAll), std::string::npos) << log;
}

TEST_F(DatabaseTest, ADataDirectoryThatCannotBeMadeFailsAfterTheLogLine) {
  // A regular file at the path of the directory makes its creation fail, whatever rights the test
  // runs with.
  base_.Write("var/data", "a file where the folder should be");
  std::string error;
  const std::string log = initialize(dataDir(), base_.Path(), &error);
  EXPECT_NE(log.find("Loading sqlite database from: " + dataDir().string()), std::string::npos) << log;
  EXPECT_NE(error.find(dataDir().string()), std::string::npos) << error;
  EXPECT_EQ(log.find("Applied"), std::string::npos) << log;
}

TEST_F(DatabaseTest, FailuresNameTheDatabaseFileAndTheCause) {
  struct Case {
    std::string fixture;
    std::string file, content;  // written below the base path
    std::string cause;
  };
  // 4096 times "x" lacks the header of an SQLite file, so opening fails; the other case gets as
  // far as running a statement.
  for (const auto& [fixture, file, content, cause] : std::vector<Case>{
           {"a file that is no database", "var/data/vrn.db", std::string(4096, 'x'), "file is not a database"},
           {"a failing migration", "migrations/sqlite3/99_broken.sql", "-- +migrate Up\nSELECT * FROM nowhere;\n",
            "no such table: nowhere"},
       }) {
    SCOPED_TRACE(fixture);
    // A base path for each case, so that the spoiled file of one does not reach the next.
    TempDir base;
    platform::testutil::CopyBasePath(base.Path());
    base.Write(file, content);
    std::string error;
    initialize(base.Path() / "var" / "data", base.Path(), &error);
    const std::string name = "database " + (base.Path() / "var" / "data" / "vrn.db").string() + ": ";
    EXPECT_TRUE(error.starts_with(name)) << error;
    EXPECT_NE(error.find(cause), std::string::npos) << error;
  }
}

// In a process of its own that starts afresh, since the other tests of this
// program leave an engine behind.
TEST(EngineDeathTest, IsAnAbortBeforeInitializeDatabase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          engine();
        } catch (const platform::abort::Abort&) {
          // The abort arrives as an exception. Exit code 0 stands for thrown and 1 for engine()
          // having returned; _Exit leaves the child without running static destructors.
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vrn::store
