// The migration that cuts the links through which other writes reached
// stored versions and protocols, applied to a database that holds rows of
// the shape before it: every stored row reads back as it did.

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/mapper/engine.h"
#include "platform/migrate/migration.h"
#include "platform/migrate/runner.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/protocols.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
using domain::project::Variant;
using domain::project::Version;
using platform::mapper::Args;

// The migration under test. The fixture at first leaves out this file and those that sort after
// it.
constexpr const char* kMigration = "5_history_keeps_its_rows.sql";

class HistoryMigrationTest : public testing::Test {
 protected:
  // Brings the database to the shape before the migration: files that sort before kMigration are
  // copied to a folder of the test's own and applied from there.
  HistoryMigrationTest() : engine_(dir_.Path() / "vrn.db") {
    fs::create_directories(folder());
    for (const auto& f : fs::directory_iterator(platform::testutil::SourceDir() / "migrations" / "sqlite3")) {
      const std::string name = f.path().filename().string();
      if (platform::migrate::Before(name, kMigration)) fs::copy_file(f.path(), folder() / name);
    }
    // EXPECT and not ASSERT, which returns from its function and so cannot be used in a
    // constructor.
    EXPECT_EQ(platform::migrate::Apply(engine_, folder()), 4);
  }

  fs::path folder() const { return dir_.Path() / "migrations"; }
  void migrate() {
    fs::copy_file(platform::testutil::SourceDir() / "migrations" / "sqlite3" / kMigration, folder() / kMigration);
    // One, because the four applied by the constructor are not run again.
    ASSERT_EQ(platform::migrate::Apply(engine_, folder()), 1);
  }
  int64_t insert(const std::string& sql, const Args& args = {}) { return engine_.Exec(sql, args).lastInsertID; }
  // The query has to name its text column r.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& r : engine_.Query(sql)) out.push_back(r.Text("r"));
    return out;
  }

  // Declared before engine_, whose database file lies inside it: the directory is built first and
  // goes last, after the engine.
  platform::testutil::TempDir dir_;
  platform::mapper::Engine engine_;
};

// Stores a project, a case, a sequence and their protocols by plain SQL in the old shape,
// migrates, and reads them back through the stores and by SQL. Ids from before the migration are
// kept to compare with those after it.
TEST_F(HistoryMigrationTest, KeepsEveryStoredRowAsItReads) {
  const int64_t owner = insert("INSERT INTO owners (name) VALUES ('alice')");
  insert("INSERT INTO users (id, name) VALUES (?, 'alice')", {owner});
  const int64_t project = insert("INSERT INTO projects (owner_id, name) VALUES (?, 'Shop')", {owner});
  const int64_t v1 = insert("INSERT INTO project_versions (project_id, name) VALUES (?, '1.0')", {project});
  const int64_t v2 = insert("INSERT INTO project_versions (project_id, name) VALUES (?, '2.0')", {project});
  // B was stored before A, so a version lists B first.
  const int64_t b = insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'B')", {v1});
  const int64_t a = insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'A')", {v1});
  const int64_t a2 = insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'A')", {v2});
  const int64_t login = insert("INSERT INTO test_cases (project_id, name) VALUES (?, 'Login')", {project});
  const int64_t first = insert("INSERT INTO test_case_versions (test_case_id, version_nr) VALUES (?, 1)", {login});
  const int64_t second = insert("INSERT INTO test_case_versions (test_case_id, version_nr) VALUES (?, 2)", {login});
  // Links stored against the variants' order, and one removed before.
  const std::string link = "INSERT INTO test_case_version_project_variants (test_case_version, project_variant) VALUES (?, ?)";
  // The first case version is linked to 2.0/A, 1.0/A and then 1.0/B, so reading in link order
  // would list A before B under 1.0. The expected order is B, A, that of the variants' own rows.
  insert(link, {first, a2});
  insert(link, {first, a});
  engine_.Exec("DELETE FROM test_case_version_project_variants WHERE id = ?", {insert(link, {second, a})});
  insert(link, {first, b});
  insert(link, {second, a2});
  insert(link, {second, b});
  const int64_t lastLink = insert(link, {second, a});

  const int64_t checkout = insert("INSERT INTO test_sequences (project_id, name) VALUES (?, 'Checkout')", {project});
  const int64_t sv = insert("INSERT INTO test_sequence_versions (test_sequence_id, version_nr) VALUES (?, 1)", {checkout});
  const std::string place =
      "INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) VALUES (?, ?, ?)";
  insert(place, {sv, login, 0});
  // A row put in and taken out again, so the next place has an id two above the first.
  engine_.Exec("DELETE FROM test_sequence_version_test_cases WHERE id = ?", {insert(place, {sv, login, 1})});
  const int64_t lastPlace = insert(place, {sv, login, 1});
  const int64_t run = insert(
      "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id, result) "
      "VALUES (1, ?, 1, ?, 'Pass')",
      {checkout, project});
  insert("INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id, result) "
         "VALUES (2, ?, 1, ?, 'Fail')",
         {checkout, project});
  // Both case protocols belong to sequence protocol 1; protocol 2 gets none.
  for (int nr : {1, 2}) {
    insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, project_row_id, "
           "result) VALUES (?, ?, 1, ?, ?, 'Pass')",
           {nr, login, run, project});
  }

  migrate();

  // One expected value serves both case versions, since they are linked to the same three
  // variants, in different orders.
  const std::map<std::string, Version> listed{{"1.0", Version{"1.0", {Variant{"B"}, Variant{"A"}}}},
                                              {"2.0", Version{"2.0", {Variant{"A"}}}}};
  const CasesSQL cases(engine_);
  const domain::id::TestID loginID(domain::id::ProjectID(domain::id::ActorID("alice"), "Shop"), "Login", true);
  auto read = cases.Get(loginID);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->TestCaseVersions.size(), 2u);
  EXPECT_EQ(read->TestCaseVersions[0].Versions, listed);
  EXPECT_EQ(read->TestCaseVersions[1].Versions, listed);
  // A link now holds the names themselves: 3.0 and C are in no project row. Its id must lie above
  // that of the last old link, so the numbering has to go on across the migration.
  EXPECT_GT(insert("INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
                   "VALUES (?, '3.0', 'C')",
                   {first}),
            lastLink);

  // The project's rows may go now: the versions keep what they listed.
  engine_.Exec("DELETE FROM project_versions");
  // Read again from the database, now without the project's versions. The 3.0/C link was added to
  // the first case version, so the check is on the other one, at index 0.
  read = cases.Get(loginID);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->TestCaseVersions[0].Versions, listed);

  // The ids must stay as they were: the first place is lastPlace - 2, as the deleted row used up
  // the id between.
  EXPECT_EQ(rows("SELECT id || ':' || test_sequence_version || ':' || test_case || ':' || case_index AS r "
                 "FROM test_sequence_version_test_cases ORDER BY id"),
            (std::vector<std::string>{std::to_string(lastPlace - 2) + ":" + std::to_string(sv) + ":" +
                                          std::to_string(login) + ":0",
                                      std::to_string(lastPlace) + ":" + std::to_string(sv) + ":" +
                                          std::to_string(login) + ":1"}));
  EXPECT_GT(insert(place, {sv, login, 2}), lastPlace);
  // The case still has a place in a sequence, and protocols, so the database must refuse to delete
  // it.
  EXPECT_THROW(engine_.Exec("DELETE FROM test_cases WHERE id = ?", {login}), SQLite::Exception);

  // The inserts above name no case_protocol_count. It has to come out as the number of case
  // protocols that point at each run: two for the first, none for the second.
  EXPECT_EQ(rows("SELECT protocol_nr || ':' || case_protocol_count AS r FROM test_sequence_protocols ORDER BY id"),
            (std::vector<std::string>{"1:2", "2:0"}));
  const auto protocol = ProtocolsSQL(engine_).GetSequenceExecutionProtocol(domain::id::ProtocolID(
      domain::id::TestVersionID(domain::id::TestID(loginID, "Checkout", false), 1), 1));
  // The two case protocols stored with this run must still be found through it.
  EXPECT_EQ(protocol.CaseExecutionProtocols.size(), 2u);
}

}  // namespace
}  // namespace vrn::store
