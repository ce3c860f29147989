// A database that a newer release migrated further is refused at start-up,
// and left exactly as it was: this release cannot know what those
// migrations did. So is every database when the base path's migrations are
// those of an older release: this release's code needs what the missing
// ones make.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mapper/engine.h"

namespace vrn::startup {
namespace {

using platform::testutil::FreePort;
using Migrations = Vrn;

// The schema and the migrations recorded, as text.
std::string snapshot(const std::filesystem::path& file) {
  platform::mapper::Engine e(file);
  std::string out;
  for (const auto& r : e.Query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
    out += r.Text("type") + " " + r.Text("name") + ": " + r.Text("sql") + "\n";
  }
  if (out.empty()) return out;  // no table, not even the bookkeeping's
  for (const auto& r : e.Query("SELECT id, applied_at FROM applied_migrations ORDER BY rowid")) {
    out += r.Text("id") + " at " + r.Text("applied_at") + "\n";
  }
  return out;
}

TEST_F(Migrations, ADatabaseOfANewerReleaseIsRefusedAndLeftAsItIs) {
  const std::vector<std::string> args = {"--config-path=" + Write("empty.ini", ""),
                                         fmt::format("--port={}", FreePort())};
  Start(args)->Kill();
  const std::filesystem::path file = Dir() / "data" / "vrn.db";
  {
    // The newer release recorded two migrations of its own and dropped a
    // column of a table that this release would add back.
    platform::mapper::Engine e(file);
    for (const char* id : {"99_latest.sql", "98_later.sql"}) {
      e.Exec("INSERT INTO applied_migrations (id, applied_at) VALUES (?, '2027-01-01 10:00:00')", {id});
    }
    e.Exec("ALTER TABLE comment DROP COLUMN is_edit");
  }
  const std::string before = snapshot(file);

  const Finished f = Run(args);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.log, fmt::format("Using '{}' as base path.\nLoading sqlite database from: {}\n"
                               "database {}: the database records migrations that this release does not have: "
                               "98_later.sql, 99_latest.sql. A newer release made them: start that release again, or "
                               "restore the backup taken before the upgrade to start this one\n",
                               Dir().string(), (Dir() / "data").string(), file.string()));
  EXPECT_EQ(snapshot(file), before);
}

TEST_F(Migrations, AFolderOfAnOlderReleaseIsRefusedOnANewAndAnUpgradedDatabase) {
  const std::vector<std::string> args = {"--config-path=" + Write("empty.ini", ""),
                                         fmt::format("--port={}", FreePort())};
  const std::filesystem::path folder = Dir() / "migrations" / "sqlite3";
  const std::filesystem::path file = Dir() / "data" / "vrn.db";
  const std::vector<std::string> older = {"8_runs_stored_once.sql", "9_sequence_run_ties_index.sql",
                                          "10_kept_newest.sql"};
  const std::string refusal = fmt::format(
      "Using '{}' as base path.\nLoading sqlite database from: {}\ndatabase {}: the migrations folder {} lacks the "
      "migrations 8_runs_stored_once.sql, 9_sequence_run_ties_index.sql, 10_kept_newest.sql that this release "
      "needs: put the migrations of this release there, or start the release that the folder belongs to\n",
      Dir().string(), (Dir() / "data").string(), file.string(), folder.string());
  const auto stash = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    for (const auto& name : older) std::filesystem::rename(from / name, to / name);
  };

  stash(folder, Dir() / "stash");
  Finished f = Run(args);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.log, refusal);
  EXPECT_EQ(snapshot(file), "");

  stash(Dir() / "stash", folder);
  Start(args)->Kill();
  stash(folder, Dir() / "stash");
  const std::string upgraded = snapshot(file);
  f = Run(args);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.log, refusal);
  EXPECT_EQ(snapshot(file), upgraded);
}

}  // namespace
}  // namespace vrn::startup
