// The kept newest versions, newest runs and version reports after every
// kind of write that reaches what they derive from, each against a full
// recomputation; and the migration that makes them, on a database filled
// before it.

#include "store/kept_newest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "platform/mapper/engine.h"
#include "platform/migrate/migration.h"
#include "platform/migrate/runner.h"
#include "platform/testutil/testutil.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/comment_row.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/test_lists.h"
#include "store/version_results.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;
using domain::project::Project;
using domain::project::Variant;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::CaseVersion;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;

// Splits the migrations in two: KeptMigration starts on the files before this one, and its test
// copies this one in later.
constexpr const char* kMigration = "10_kept_newest.sql";
// The project of every case that caseOf builds and of every run that run() stores; the fixture
// creates it.
const ProjectID kShop{ActorID("alice"), "Shop"};

Version sut(const std::string& name, const std::vector<std::string>& variants) {
  Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(Variant{n});
  return v;
}

// A case of the given versions, newest first, each listing the SUT
// versions and variants given for it.
Case caseOf(const std::string& name, const std::vector<std::vector<std::pair<std::string, std::string>>>& versions) {
  Case c;
  c.Name = name;
  c.Project = kShop;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    CaseVersion& v = c.TestCaseVersions.emplace_back();
    // The list is newest first while numbers count up from the oldest: of three versions, index 0
    // gets 3 and index 2 gets 1.
    v.VersionNr = static_cast<int>(versions.size() - i);
    v.Message = "change " + std::to_string(v.VersionNr);
    v.Steps = {{"Open", "Opens", 1}};
    for (const auto& [version, variant] : versions[i]) {
      // The first mention of a SUT version creates its entry and later ones add to it, so {"1.0",
      // "A"}, {"1.0", "B"} gives one version with two variants.
      Version& s = v.Versions[version];
      s.Name = version;
      s.Variants.push_back(Variant{variant});
    }
  }
  return c;
}

// The stores over a database in a folder of migrations that may lack the
// newest ones, on alice's project Shop with the SUT versions 1.0 (A, B) and
// 2.0 (A).
class Kept : public testing::Test {
 protected:
  // With all false, only the migrations before kMigration are copied and applied, so the database
  // has the older schema. The engine opens its file inside dir_, which therefore has to be
  // constructed first.
  explicit Kept(bool all = true) : engine_(dir_.Path() / "vrn.db") {
    fs::create_directories(folder());
    for (const auto& f : fs::directory_iterator(platform::testutil::SourceDir() / "migrations" / "sqlite3")) {
      const std::string name = f.path().filename().string();
      if (all || platform::migrate::Before(name, kMigration)) fs::copy_file(f.path(), folder() / name);
    }
    platform::migrate::Apply(engine_, folder());
    engine_.Sync(commentTable());  // as the start does: a case's delete reaches its comments
    engine_.Exec("INSERT INTO owners (name) VALUES ('alice')");
    // Takes the id from the owners row, so that alice has the same id in both tables.
    engine_.Exec("INSERT INTO users (id, name) SELECT id, name FROM owners");
    Project p = domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public);
    // The SUT versions are set before the project is stored, since the cases and runs of the tests
    // refer to them.
    p.EditVersions() = {{"1.0", sut("1.0", {"A", "B"})}, {"2.0", sut("2.0", {"A"})}};
    projects_.Add(p);
  }

  fs::path folder() const { return dir_.Path() / "migrations"; }
  std::vector<std::string> differences() { return KeptNewestDifferences(engine_); }

  // Stores one run of a case of kShop and returns it, so that a sequence run can refer to its ID.
  // The time is in Unix seconds; 0 leaves ExecutionDate unset, which makes an undated run. The
  // order of calls matters, as runs of equal date are ranked by the id they get when stored.
  CaseExecutionProtocol run(const std::string& name, int version, int nr, const std::string& sutVersion,
                            const std::string& variant, int64_t when, domain::test::Result result) {
    CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(TestID(kShop, name, true), version);
    p.ProtocolNr = nr;
    p.SUTVersion = sutVersion;
    p.SUTVariant = variant;
    if (when != 0) p.ExecutionDate = platform::timeutil::Time::FromUnix(when);
    p.Result = result;
    protocols_.AddCaseProtocol(p, {});
    return p;
  }

  // The order of these members is needed: the engine's file lies in dir_ and the stores are built
  // on the engine. Destruction runs the other way, so the stores go first, then the engine, then
  // the folder.
  platform::testutil::TempDir dir_;
  platform::mapper::Engine engine_;
  CasesSQL cases_{engine_};
  SequencesSQL sequences_{engine_};
  ProjectsSQL projects_{engine_};
  ProtocolsSQL protocols_{engine_};
  TestListsSQL lists_{engine_};
  VersionResultsSQL results_{engine_};
};

// The writes form one history in which later steps use what earlier ones stored, such as the
// rename of Logout before the sequence that takes Sign out. They can't be reordered or run singly.
TEST_F(Kept, AgreeWithTheStoredRowsAfterEveryKindOfWrite) {
  using domain::test::Fail;
  using domain::test::Pass;
  struct Write {
    std::string what;
    std::function<void()> write;
  };
  const std::vector<Write> writes{
      {"a case saved", [&] {
         // Version 2 lists 1.0 and 2.0, version 1 only 2.0, so at first the newest version
         // concerns both SUT versions.
         Case login = caseOf("Login", {{{"1.0", "A"}, {"2.0", "A"}}, {{"2.0", "A"}}});
         cases_.Add(login);
       }},
      {"a case created", [&] {
         Case logout = caseOf("Logout", {{{"1.0", "B"}}});
         cases_.Create(logout);
       }},
      {"runs saved, dated and not, on every version and variant", [&] {
         // Afterwards the two tables differ on Login and 1.0: the newest run for variant A is
         // protocol 3, the later stored of two with the highest date, while the version report
         // ends with protocol 5, stored last though it has no date.
         run("Login", 2, 1, "1.0", "A", 1'700'000'000, Pass);
         run("Login", 1, 2, "2.0", "A", 1'700'000'500, Fail);
         run("Login", 2, 3, "1.0", "A", 1'700'000'000, Fail);  // the same date: the one stored last is newest
         run("Login", 2, 4, "1.0", "A", 1'600'000'000, Pass);  // older: newest for the build report only
         run("Login", 2, 5, "1.0", "B", 0, Pass);              // no date: never the dashboard's newest
         run("Logout", 1, 1, "1.0", "B", 1'700'000'000, Pass);
       }},
      {"an edit that drops a SUT version", [&] {
         Case login = *cases_.Get(TestID(kShop, "Login", true));
         // caseOf numbers the three versions 3, 2 and 1; the two empty ones only hold places for
         // the stored versions 1 and 2, put in below. So version 3 alone is new, and it lists 2.0
         // but no longer 1.0, for which runs remain stored.
         Case edited = caseOf("Login", {{{"2.0", "A"}}, {}, {}});
         edited.TestCaseVersions.back() = login.TestCaseVersions.back();
         edited.TestCaseVersions[1] = login.TestCaseVersions.front();
         edited.Id = login.Id;
         // The 2 is the number of the newest stored version before this edit.
         cases_.SaveEdit(login.ID(), 2, edited);
       }},
      {"a case renamed", [&] { cases_.Rename(TestID(kShop, "Logout", true), TestID(kShop, "Sign out", true)); }},
      {"labels saved", [&] { cases_.SaveLabels(TestID(kShop, "Login", true), {}); }},
      {"a duplicate saved", [&] {
         Case copy = *cases_.Get(TestID(kShop, "Login", true));
         // A new name and Id 0 make the copy a case of its own beside Login. It brings Login's
         // versions but no runs, so its rows have to come from versions alone.
         copy.Name = "Login copy";
         copy.Id = 0;
         cases_.Create(copy);
       }},
      {"a sequence run with its case runs", [&] {
         Sequence smoke;
         smoke.Name = "Smoke";
         smoke.Project = kShop;
         auto& v = smoke.SequenceVersions.emplace_back();
         v.VersionNr = 1;
         v.Cases = {*cases_.Get(TestID(kShop, "Sign out", true))};
         sequences_.Add(smoke);
         // Stored before the sequence run, which lists it by ID. It is protocol 2 because the case
         // had its first run while still named Logout, and its later date and Fail make it the
         // newest result, which the reads at the end expect.
         const auto caseRun = run("Sign out", 1, 2, "1.0", "B", 1'800'000'000, Fail);
         SequenceExecutionProtocol s;
         s.TestVersion = TestVersionID(TestID(kShop, "Smoke", false), 1);
         s.ProtocolNr = 1;
         s.SUTVersion = "1.0";
         s.SUTVariant = "B";
         s.CaseExecutionProtocols = {caseRun.ID()};
         protocols_.AddSequenceProtocol(s, {});
       }},
      {"a SUT version dropped from the project", [&] {
         Project p = *projects_.Get(kShop);
         // Adding the changed project again saves it without 2.0, which both versions of Login had
         // listed and on which it has a run.
         p.EditVersions().erase("2.0");
         projects_.Add(p);
       }},
      {"a case deleted", [&] { cases_.Delete(*cases_.Get(TestID(kShop, "Login copy", true))); }},
      {"a project made from a file", [&] {
         Project mall = domain::project::NewProject("Mall", ActorID("alice"), "", domain::visibility::Private);
         mall.EditVersions() = {{"1.0", sut("1.0", {"A"})}};
         std::vector<Case> imported{caseOf("Login", {{{"1.0", "A"}}})};
         // caseOf puts every case into kShop, so the project has to be replaced. The name Login is
         // also in use in Shop, which shows that the kept rows of the two projects stay apart.
         imported.front().Project = mall.ID();
         std::vector<Sequence> none;
         projects_.Create(mall, imported, none, [] { return std::string(); });
       }},
      {"a project deleted", [&] { projects_.Delete(ProjectID(ActorID("alice"), "Mall")); }},
  };
  for (const auto& [what, write] : writes) {
    // Names the write in a failure message, as every step shares the one expectation below.
    SCOPED_TRACE(what);
    write();
    EXPECT_EQ(differences(), std::vector<std::string>{});
  }

  // What the reads make of them: the newest versions by name, and a build's
  // report of 1.0, which only Sign out's newest version still lists.
  std::vector<std::pair<std::string, int>> newest;
  // Login is at 3 through the edit; Sign out is still at 1, since a rename adds no version.
  for (const auto& c : lists_.CaseRows(kShop)) newest.emplace_back(c.Name, c.TestCaseVersions.front().VersionNr);
  EXPECT_EQ(newest, (std::vector<std::pair<std::string, int>>{{"Login", 3}, {"Sign out", 1}}));
  // Login has runs on 1.0 too, but its version 3 doesn't list it, so it is left out. Sign out's
  // Fail is the case run stored for the sequence.
  EXPECT_EQ(results_.NewestResults(kShop, "1.0"),
            (std::vector<std::pair<std::string, std::optional<domain::test::Result>>>{{"Sign out", Fail}}));
  // Login's one run on 2.0 is protocol 2, a Fail, and it still counts after 2.0 was dropped from
  // the project.
  EXPECT_EQ(results_.NewestResults(kShop, "2.0"),
            (std::vector<std::pair<std::string, std::optional<domain::test::Result>>>{{"Login", Fail}}));
}

// Starts on the schema before kMigration, so a test can store cases and runs first and apply the
// migration to a filled database.
class KeptMigration : public Kept {
 protected:
  KeptMigration() : Kept(false) {}
};

TEST_F(KeptMigration, FillsTheTablesFromWhatIsStored) {
  Case login = caseOf("Login", {{{"1.0", "A"}, {"2.0", "A"}}, {{"1.0", "B"}}});
  cases_.Add(login);
  // One version that lists no SUT version: it gives a newest version but, having no runs either,
  // no version report.
  Case logout = caseOf("Logout", {{}});
  cases_.Add(logout);
  run("Login", 1, 1, "1.0", "B", 1'700'000'000, domain::test::Pass);
  run("Login", 2, 2, "1.0", "A", 1'700'000'000, domain::test::Fail);
  run("Login", 2, 3, "1.0", "A", 1'600'000'000, domain::test::Pass);
  run("Login", 2, 4, "2.0", "A", 0, domain::test::Pass);
  run("Login", 2, 5, "1.0", "A", 1'700'000'000, domain::test::Pass);  // the second of 2: stored last, so newest

  fs::copy_file(platform::testutil::SourceDir() / "migrations" / "sqlite3" / kMigration, folder() / kMigration);
  // The 1 shows that just the added file ran and that the earlier ones were not applied again.
  ASSERT_EQ(platform::migrate::Apply(engine_, folder()), 1);
  EXPECT_EQ(differences(), std::vector<std::string>{});
  // The newest versions are Login 2 and Logout 1. The newest runs are one for 1.0 A and one for
  // 1.0 B, as the only run on 2.0 has no date. The reports are Login on 1.0 and Login on 2.0.
  EXPECT_EQ(engine_.Query("SELECT count(*) AS n FROM newest_case_versions")[0].Int("n"), 2);
  EXPECT_EQ(engine_.Query("SELECT count(*) AS n FROM newest_case_runs")[0].Int("n"), 2);
  EXPECT_EQ(engine_.Query("SELECT count(*) AS n FROM case_version_reports")[0].Int("n"), 2);
  const auto newestOfA = engine_.Query(
      "SELECT protocol_nr AS n FROM newest_case_runs WHERE sut_version = '1.0' AND sut_variant = 'A'");
  ASSERT_EQ(newestOfA.size(), 1u);
  // Protocols 2 and 5 share the highest date and 5 has the higher id; protocol 3 is older.
  EXPECT_EQ(newestOfA[0].Int("n"), 5);

  // The triggers keep them from there on.
  run("Login", 2, 6, "2.0", "A", 1'800'000'000, domain::test::Fail);
  // This was the first dated run on 2.0, so the write had to add a newest run, not replace one.
  EXPECT_EQ(differences(), std::vector<std::string>{});
}

// The check itself sees a kept row that a write left wrong, in each table.
TEST_F(Kept, TheCheckSeesARowThatDiffers) {
  // One case with one version, one SUT version and one run leaves a single row in each kept table,
  // so the updates below need no WHERE and alter exactly one row.
  Case login = caseOf("Login", {{{"1.0", "A"}}});
  cases_.Add(login);
  run("Login", 1, 1, "1.0", "A", 1'700'000'000, domain::test::Pass);
  ASSERT_EQ(differences(), std::vector<std::string>{});
  for (const auto& [change, undo] : std::vector<std::pair<const char*, const char*>>{
           {"UPDATE newest_case_versions SET version_nr = 7", "UPDATE newest_case_versions SET version_nr = 1"},
           {"UPDATE newest_case_runs SET result = 'Fail'", "UPDATE newest_case_runs SET result = 'Pass'"},
           {"UPDATE case_version_reports SET concerned = 0", "UPDATE case_version_reports SET concerned = 1"},
       }) {
    SCOPED_TRACE(change);
    engine_.Exec(change);
    EXPECT_EQ(differences().size(), 2u);  // the kept row and the computed one
    // Puts the old value back, so that the next table is changed from a state of agreement and its
    // count of 2 is its own.
    engine_.Exec(undo);
    EXPECT_EQ(differences(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vrn::store
