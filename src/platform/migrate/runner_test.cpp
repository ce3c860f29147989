#include "platform/migrate/runner.h"

#include <gtest/gtest.h>

#include "platform/testutil/testutil.h"

namespace vrn::platform::migrate {
namespace {

class RunnerTest : public testing::Test {
 protected:
  RunnerTest() : engine_(dir_.Path() / "test.db") {}

  void write(const std::string& name, const std::string& text) { dir_.Write("migrations/" + name, text); }
  int apply() { return Apply(engine_, dir_.Path() / "migrations"); }
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& r : engine_.Query(sql)) out.push_back(r.At(0).Text());
    return out;
  }

  testutil::TempDir dir_;
  mapper::Engine engine_;
};

TEST_F(RunnerTest, AppliesPendingFilesInNumericOrderOnce) {
  write("2_b.sql", "-- +migrate Up\nINSERT INTO log (name) VALUES ('2_b');\n-- +migrate Down\nDELETE FROM log;\n");
  write("10_a.sql", "-- +migrate Up\nINSERT INTO log (name) VALUES ('10_a');\n");
  write("1_c.sql", "-- +migrate Up\nCREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);\n");
  write("notes.txt", "not a migration");

  EXPECT_EQ(apply(), 3);
  EXPECT_EQ(column("SELECT name FROM log ORDER BY id"), (std::vector<std::string>{"2_b", "10_a"}));
  EXPECT_EQ(column("SELECT id FROM applied_migrations ORDER BY rowid"),
            (std::vector<std::string>{"1_c.sql", "2_b.sql", "10_a.sql"}));

  EXPECT_EQ(apply(), 0);
  write("11_d.sql", "-- +migrate Up\nINSERT INTO log (name) VALUES ('11_d');\n");
  EXPECT_EQ(apply(), 1);
  EXPECT_EQ(column("SELECT name FROM log ORDER BY id"), (std::vector<std::string>{"2_b", "10_a", "11_d"}));
}

TEST_F(RunnerTest, RunsAMultiLineTrigger) {
  write("1_t.sql", R"(-- +migrate Up
CREATE TABLE parent (id INTEGER PRIMARY KEY);
CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER);
-- +migrate StatementBegin
CREATE TRIGGER parent_gone AFTER DELETE ON parent
BEGIN
  DELETE FROM child WHERE parent = OLD.id;
  INSERT INTO child (parent) VALUES (-OLD.id);
END;
-- +migrate StatementEnd
)");
  ASSERT_EQ(apply(), 1);
  engine_.Exec("INSERT INTO parent (id) VALUES (7)");
  engine_.Exec("INSERT INTO child (parent) VALUES (7)");
  engine_.Exec("DELETE FROM parent");
  EXPECT_EQ(column("SELECT parent FROM child"), std::vector<std::string>{"-7"});
}

TEST_F(RunnerTest, AFailingFileIsRolledBackWholeAndNotRecorded) {
  write("1_ok.sql", "-- +migrate Up\nCREATE TABLE a (id INTEGER PRIMARY KEY);\n");
  write("2_bad.sql",
        "-- +migrate Up\nCREATE TABLE b (id INTEGER);\nINSERT INTO a (id) VALUES (1);\nINSERT INTO missing VALUES (1);\n");
  write("3_later.sql", "-- +migrate Up\nCREATE TABLE c (id INTEGER);\n");
  try {
    apply();
    FAIL() << "the failing file was applied";
  } catch (const Error& e) {
    EXPECT_EQ(e.Applied(), 1);
    EXPECT_NE(std::string(e.what()).find("2_bad.sql"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no such table: missing"), std::string::npos) << e.what();
  }
  EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('a', 'b', 'c') ORDER BY name"),
            std::vector<std::string>{"a"});
  EXPECT_TRUE(column("SELECT id FROM a").empty());
  EXPECT_EQ(column("SELECT id FROM applied_migrations"), std::vector<std::string>{"1_ok.sql"});

  write("2_bad.sql", "-- +migrate Up\nCREATE TABLE b (id INTEGER);\n");
  EXPECT_EQ(apply(), 2);
}

TEST_F(RunnerTest, AFileOutsideATransactionRuns) {
  // VACUUM cannot run inside a transaction.
  write("1_vacuum.sql", "-- +migrate Up notransaction\nCREATE TABLE a (id INTEGER);\nVACUUM;\n");
  EXPECT_EQ(apply(), 1);
  EXPECT_EQ(column("SELECT id FROM applied_migrations"), std::vector<std::string>{"1_vacuum.sql"});
}

TEST_F(RunnerTest, AMissingFolderOrABadFileAppliesNothing) {
  EXPECT_THROW(Apply(engine_, dir_.Path() / "nowhere"), Error);
  write("1_ok.sql", "-- +migrate Up\nCREATE TABLE a (id INTEGER);\n");
  write("2_broken.sql", "CREATE TABLE b (id INTEGER);\n");
  EXPECT_THROW(apply(), Error);
  EXPECT_TRUE(column("SELECT name FROM sqlite_master WHERE name = 'a'").empty());
}

// A database that a newer release migrated further is refused before
// anything runs, even a pending file of this folder's, with the unknown
// files named in the order they ran; one this release knows whole goes on.
TEST_F(RunnerTest, ADatabaseWithMigrationsTheFolderLacksIsRefusedUnchanged) {
  write("1_a.sql", "-- +migrate Up\nCREATE TABLE a (id INTEGER);\n");
  ASSERT_EQ(apply(), 1);
  for (const char* later : {"10_kept_runs.sql", "9_newest_runs.sql"}) {
    engine_.Exec("INSERT INTO applied_migrations (id, applied_at) VALUES (?, '2027-01-01 10:00:00')", {later});
  }
  write("2_b.sql", "-- +migrate Up\nCREATE TABLE b (id INTEGER);\n");
  try {
    apply();
    FAIL() << "a database of a newer release was migrated";
  } catch (const UnknownMigrationsError& e) {
    EXPECT_EQ(e.IDs(), (std::vector<std::string>{"9_newest_runs.sql", "10_kept_runs.sql"}));
    EXPECT_EQ(std::string(e.what()),
              "the database records migrations that this release does not have: 9_newest_runs.sql, "
              "10_kept_runs.sql. A newer release made them: start that release again, or restore the backup taken "
              "before the upgrade to start this one");
    EXPECT_EQ(e.Applied(), 0);
  }
  EXPECT_TRUE(column("SELECT name FROM sqlite_master WHERE name = 'b'").empty());
  EXPECT_EQ(column("SELECT id FROM applied_migrations ORDER BY rowid"),
            (std::vector<std::string>{"1_a.sql", "10_kept_runs.sql", "9_newest_runs.sql"}));

  write("9_newest_runs.sql", "-- +migrate Up\nCREATE TABLE n (id INTEGER);\n");
  write("10_kept_runs.sql", "-- +migrate Up\nCREATE TABLE k (id INTEGER);\n");
  EXPECT_EQ(apply(), 1);  // 2_b alone: the others are recorded as applied
  EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE name IN ('b', 'k', 'n') ORDER BY name"),
            std::vector<std::string>{"b"});
}

// A folder that lacks files its caller needs is refused before the database
// is touched, on a fresh database and on one that recorded them applied
// alike: the folder is stale, not the database newer. Files beyond the
// required ones run as ever.
TEST_F(RunnerTest, AFolderThatLacksRequiredFilesIsRefusedBeforeTheDatabaseIsTouched) {
  const std::vector<std::string> required = {"1_a.sql", "2_b.sql", "10_c.sql"};
  const std::string folder = (dir_.Path() / "migrations").string();
  write("1_a.sql", "-- +migrate Up\nCREATE TABLE a (id INTEGER);\n");
  struct Row {
    std::string fixture;
    std::vector<std::string> recorded;  // as applied before
    std::vector<std::string> missing;
    std::string message;
  };
  for (const auto& [fixture, recorded, missing, message] : std::vector<Row>{
           {"a fresh database", {}, {"2_b.sql", "10_c.sql"},
            "the migrations folder " + folder +
                " lacks the migrations 2_b.sql, 10_c.sql that this release needs: put the migrations of this "
                "release there, or start the release that the folder belongs to"},
           {"a database that applied them", {"1_a.sql", "2_b.sql", "10_c.sql"}, {"2_b.sql", "10_c.sql"}, ""},
       }) {
    SCOPED_TRACE(fixture);
    testutil::TempDir db;
    mapper::Engine engine(db.Path() / "test.db");
    if (!recorded.empty()) {
      engine.Exec("CREATE TABLE applied_migrations (id TEXT NOT NULL PRIMARY KEY, applied_at TEXT NOT NULL)");
      for (const auto& id : recorded) {
        engine.Exec("INSERT INTO applied_migrations (id, applied_at) VALUES (?, '2026-01-01 10:00:00')", {id});
      }
    }
    const auto schema = [&] {
      std::vector<std::string> out;
      for (const auto& r : engine.Query("SELECT name FROM sqlite_master ORDER BY name")) out.push_back(r.Text("name"));
      return out;
    };
    const auto before = schema();
    try {
      Apply(engine, dir_.Path() / "migrations", required);
      FAIL() << "a folder that lacks required files was applied";
    } catch (const MissingMigrationsError& e) {
      EXPECT_EQ(e.IDs(), missing);
      if (!message.empty()) {
        EXPECT_EQ(std::string(e.what()), message);
      }
      EXPECT_EQ(e.Applied(), 0);
    }
    EXPECT_EQ(schema(), before);
  }

  write("2_b.sql", "-- +migrate Up\nCREATE TABLE b (id INTEGER);\n");
  write("10_c.sql", "-- +migrate Up\nCREATE TABLE c (id INTEGER);\n");
  write("11_later.sql", "-- +migrate Up\nCREATE TABLE later (id INTEGER);\n");
  EXPECT_EQ(Apply(engine_, dir_.Path() / "migrations", required), 4);
}

}  // namespace
}  // namespace vrn::platform::migrate
