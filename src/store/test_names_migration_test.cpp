// The upgrade that shortens the test names no request could carry, on a
// database that an earlier release filled.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "platform/mapper/engine.h"
#include "platform/migrate/migration.h"
#include "platform/migrate/runner.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/comment_row.h"
#include "store/kept_newest.h"
#include "store/projects.h"
#include "store/sequences.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
using domain::id::ActorID;
using domain::id::ProjectID;

// Splits the migrations in two: the fixture applies the files that come before this one, and each
// test then copies this file in and applies again.
constexpr const char* kMigration = "15_reachable_test_names.sql";
const ProjectID kShop{ActorID("alice"), "Shop"};

// A database made by the migrations before the upgrade, with alice's
// project Shop.
class TestNamesMigration : public testing::Test {
 protected:
  TestNamesMigration() : engine_(dir_.Path() / "vrn.db") {
    fs::create_directories(folder());
    for (const auto& f : fs::directory_iterator(platform::testutil::SourceDir() / "migrations" / "sqlite3")) {
      const std::string name = f.path().filename().string();
      if (platform::migrate::Before(name, kMigration)) fs::copy_file(f.path(), folder() / name);
    }
    platform::migrate::Apply(engine_, folder());
    engine_.Sync(commentTable());
    engine_.Exec("INSERT INTO owners (name) VALUES ('alice')");
    // The users row takes its id from the owners row, so alice has the same id in both tables.
    engine_.Exec("INSERT INTO users (id, name) SELECT id, name FROM owners");
    projects_.Add(domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public));
  }

  fs::path folder() const { return dir_.Path() / "migrations"; }

  // Stores the case through the case store instead of plain SQL, so that the upgrade meets a
  // version and the rows the store keeps beside the case.
  void addCase(const std::string& name) {
    domain::test::Case c;
    c.Name = name;
    c.Project = kShop;
    domain::test::CaseVersion& v = c.TestCaseVersions.emplace_back();
    v.VersionNr = 1;
    v.Steps = {{"Open", "Opens", 1}};
    cases_.Add(c);
  }
  void addSequence(const std::string& name) {
    domain::test::Sequence s;
    s.Name = name;
    s.Project = kShop;
    s.SequenceVersions.emplace_back().VersionNr = 1;
    sequences_.Add(s);
  }
  // Row id order does not change with a rename, so the expected lists can name the tests in the
  // order they were added.
  std::vector<std::string> names(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : engine_.Query("SELECT name FROM " + table + " ORDER BY id")) out.push_back(r.Text("name"));
    return out;
  }
  // Call this while the row still has the name, since at(0) throws when no row matches.
  int64_t rowOf(const std::string& table, const std::string& name) {
    return engine_.Query("SELECT id FROM " + table + " WHERE name = ?", {name}).at(0).Int("id");
  }

  // The order of these members matters: engine_ opens a file inside dir_, and the stores are built
  // on engine_. Destruction runs in reverse, so the engine goes before its directory.
  platform::testutil::TempDir dir_;
  platform::mapper::Engine engine_;
  CasesSQL cases_{engine_};
  SequencesSQL sequences_{engine_};
  ProjectsSQL projects_{engine_};
};

TEST_F(TestNamesMigration, ShortensOnlyTheNamesThatNoRequestCouldCarry) {
  const std::string travels(8192, 'a');
  // This name has 9 + 102,400 = 102,409 bytes; the one above, with 8,192, is expected to stay as
  // it is.
  const std::string tooLong = "Checkout " + std::string(100 << 10, 'b');
  addCase("Login");
  addCase(travels);
  addCase(tooLong);
  addSequence(tooLong);
  addSequence("Smoke");
  // The ids are read before the upgrade because the new names end in them and the long name finds
  // no row afterwards.
  const int64_t caseRow = rowOf("test_cases", tooLong);
  const int64_t sequenceRow = rowOf("test_sequences", tooLong);

  fs::copy_file(platform::testutil::SourceDir() / "migrations" / "sqlite3" / kMigration, folder() / kMigration);
  ASSERT_EQ(platform::migrate::Apply(engine_, folder()), 1);

  // The kept part is 60 characters, 9 of "Checkout " and 51 of the rest; the suffix with the row
  // id comes on top.
  const std::string shortened = "Checkout " + std::string(51, 'b');
  EXPECT_EQ(names("test_cases"),
            (std::vector<std::string>{"Login", travels, shortened + " (#" + std::to_string(caseRow) + ")"}));
  EXPECT_EQ(names("test_sequences"),
            (std::vector<std::string>{shortened + " (#" + std::to_string(sequenceRow) + ")", "Smoke"}));
  // The renamed case is the same case, with its versions, under its new name
  // in the kept tables too.
  EXPECT_TRUE(cases_.Get(domain::id::TestID(kShop, shortened + " (#" + std::to_string(caseRow) + ")", true)));
  EXPECT_EQ(KeptNewestDifferences(engine_), std::vector<std::string>{});
}

// Characters, not bytes, are kept: a name of letters beyond ASCII is not cut
// inside one of them.
TEST_F(TestNamesMigration, KeepsWholeCharacters) {
  // These are only 3,000 characters, fewer than the 8,192 that stay whole in the test above, yet a
  // rename is expected: length is judged by bytes, while the cut counts characters.
  std::string name;
  for (int i = 0; i < 3000; ++i) name += "\xE2\x82\xAC";  // 9,000 bytes of "€"
  addCase(name);
  const int64_t row = rowOf("test_cases", name);
  fs::copy_file(platform::testutil::SourceDir() / "migrations" / "sqlite3" / kMigration, folder() / kMigration);
  ASSERT_EQ(platform::migrate::Apply(engine_, folder()), 1);
  // Sixty characters of three bytes each make the 180 bytes kept here; a cut at 60 bytes would
  // leave only 20 characters.
  EXPECT_EQ(names("test_cases"), std::vector<std::string>{name.substr(0, 60 * 3) + " (#" + std::to_string(row) + ")"});
}

}  // namespace
}  // namespace vrn::store
