// A new project with its first tests: stored whole in one transaction, or
// not at all; and a project read back whole for its download, as of one
// moment, however it changes while it is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "failure/failure.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/projects.h"
#include "store/sequences.h"
#include "store/storeuploads/storeuploads.h"
#include "store/test_database.h"
#include "store/users.h"

namespace vrn::store {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::project::Project;
using domain::project::RoleName;
using domain::project::Version;

const ProjectID kShop{ActorID("alice"), "Shop"};

// alice's project Shop with the SUT version v1 (linux) and the label ui,
// alice its owner.
Project shop() {
  Project p = domain::project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
  p.EditVersions() = {{"v1", Version{"v1", {{"linux"}}}}};
  p.EditLabels() = {{"ui", "User interface", "ff0000"}};
  p.AddMember(ActorID("alice"), RoleName("Owner"));
  return p;
}

test::Case newCase(const std::string& name, test::SUTVersions versions = {}) {
  test::Case c = test::NewTestCase(name, name + " works", {{0, 0, "signed in"}}, {{"ui", "", ""}}, std::move(versions),
                                   domain::duration::NewDuration(1, 2, 3), kShop);
  c.TestCaseVersions.front().Steps = {{"Open", "It opens", 1}, {"Close", "It closes", 2}};
  return c;
}

std::vector<std::string> caseNames(const test::SequenceVersion& v) {
  std::vector<std::string> out;
  for (const auto& c : v.Cases) out.push_back(c.Name);
  return out;
}

class ProjectCreation : public testing::Test {
 protected:
  void SetUp() override {
    domain::user::PasswordUser alice;
    alice.Name = "alice";
    alice.Password = "pw";
    UsersSQL(db_.Engine()).Add(alice);
  }

  // The tests of a shop: Login (on v1 linux) and Logout, and Smoke of both.
  struct Tests {
    std::vector<test::Case> cases{newCase("Login", {{"v1", Version{"v1", {{"linux"}}}}}), newCase("Logout")};
    std::vector<test::Sequence> sequences{
        test::NewTestSequence("Smoke", "Both", {{0, 0, "a clean shop"}}, {{"ui", "", ""}}, cases, kShop)};
  };

  int64_t count(const std::string& table) {
    return db_.Engine().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n");
  }
  // Nothing of a project is stored: no project, test, version, step,
  // precondition, label link or member row.
  void expectNothingStored() {
    EXPECT_FALSE(projects_.Exists(kShop));
    for (const char* table : {"projects", "project_versions", "project_labels", "project_roles",
                              "project_membership_user", "test_cases", "test_case_versions", "test_steps",
                              "test_case_preconditions", "test_case_labels", "test_sequences",
                              "test_sequence_versions", "test_sequence_version_test_cases"}) {
      EXPECT_EQ(count(table), 0) << table;
    }
  }

  TestDatabase db_;
  ProjectsSQL projects_{db_.Engine()};
};

TEST_F(ProjectCreation, StoresTheProjectWithItsTestsAndTheImagePath) {
  Project p = shop();
  Tests t;
  projects_.Create(p, t.cases, t.sequences, [] { return std::string("data/projects/alice/Shop/projectimage/image.png"); });

  EXPECT_EQ(p.Image, "data/projects/alice/Shop/projectimage/image.png");
  EXPECT_NE(t.cases[0].Id, 0);
  EXPECT_NE(t.cases[0].ProjectID, 0);
  EXPECT_NE(t.sequences[0].Id, 0);
  EXPECT_NE(t.cases[0].TestCaseVersions[0].Preconditions[0].Id, 0);

  const auto stored = projects_.Get(kShop);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Versions(), p.Versions());
  EXPECT_EQ(stored->Labels(), p.Labels());
  EXPECT_EQ(stored->Roles(), p.Roles());
  EXPECT_EQ(stored->UserMembers().at(ActorID("alice")).Role, RoleName("Owner"));

  const auto login = CasesSQL(db_.Engine()).Get(TestID(kShop, "Login", true));
  ASSERT_TRUE(login);
  const test::CaseVersion& v = login->TestCaseVersions.at(0);
  EXPECT_EQ(v.Description, "Login works");
  EXPECT_EQ(v.Duration, domain::duration::NewDuration(1, 2, 3));
  EXPECT_EQ(v.Steps, (std::vector<test::Step>{{"Open", "It opens", 1}, {"Close", "It closes", 2}}));
  EXPECT_EQ(v.Versions, (test::SUTVersions{{"v1", Version{"v1", {{"linux"}}}}}));
  ASSERT_EQ(login->Labels.size(), 1u);
  EXPECT_EQ(login->Labels[0].Description, "User interface");  // linked to the project's label

  const auto smoke = SequencesSQL(db_.Engine()).Get(TestID(kShop, "Smoke", false));
  ASSERT_TRUE(smoke);
  EXPECT_EQ(caseNames(smoke->SequenceVersions.at(0)), (std::vector<std::string>{"Login", "Logout"}));
  EXPECT_EQ(smoke->SequenceVersions.at(0).Preconditions.at(0).Content, "a clean shop");
}

// The cases are copies of an export's: each keeps the SUT versions and
// variants its version lists, in its order and each once, also those the
// project does not have.
TEST_F(ProjectCreation, TheCasesKeepTheSUTVersionsTheirVersionsList) {
  Project p = shop();
  Tests t;
  t.cases[1].TestCaseVersions[0].Versions = {{"v1", Version{"v1", {{"mac"}, {"linux"}, {"mac"}}}},
                                             {"v9", Version{"v9", {{"arm"}}}}};
  projects_.Create(p, t.cases, t.sequences, nullptr);
  const auto logout = CasesSQL(db_.Engine()).Get(TestID(kShop, "Logout", true));
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->TestCaseVersions.at(0).Versions,
            (test::SUTVersions{{"v1", Version{"v1", {{"mac"}, {"linux"}}}}, {"v9", Version{"v9", {{"arm"}}}}}));
  EXPECT_EQ(projects_.Get(kShop)->Versions(), shop().Versions());
}

TEST_F(ProjectCreation, AnyFailureStoresNothingAndTheNameStaysFree) {
  struct Case {
    const char* what;
    std::function<void(Project&, Tests&)> change;
    std::function<std::string()> writeImage;
  };
  const auto noImage = [] { return std::string(); };
  for (const auto& c : std::vector<Case>{
           {"two cases of one name", [](Project&, Tests& t) { t.cases[1].Name = "Login"; }, noImage},
           {"two sequences of one name", [](Project&, Tests& t) { t.sequences.push_back(t.sequences[0]); }, noImage},
           {"a sequence of a case that is not among the cases",
            [](Project&, Tests& t) { t.cases.pop_back(); }, noImage},
           {"a member without a role", [](Project& p, Tests&) { p.EditRoles().erase(RoleName("Owner")); }, noImage},
           {"an image that cannot be written", [](Project&, Tests&) {},
            []() -> std::string { throw std::runtime_error("disk full"); }},
           {"a test of another project",
            [](Project&, Tests& t) { t.cases[0].Project = ProjectID(ActorID("alice"), "Blog"); }, noImage},
       }) {
    SCOPED_TRACE(c.what);
    Project p = shop();
    Tests t;
    c.change(p, t);
    EXPECT_ANY_THROW(projects_.Create(p, t.cases, t.sequences, c.writeImage));
    expectNothingStored();
    EXPECT_EQ(t.cases.empty() ? 0 : t.cases[0].Id, 0);  // the records stay as they were given
  }

  Project p = shop();
  Tests t;
  projects_.Create(p, t.cases, t.sequences, nullptr);
  EXPECT_TRUE(projects_.Exists(kShop));
  EXPECT_EQ(count("test_cases"), 2);
}

TEST_F(ProjectCreation, ATakenNameIsRefusedBeforeTheImageIsWritten) {
  Project first = shop();
  Tests none;
  none.cases.clear();
  none.sequences.clear();
  projects_.Create(first, none.cases, none.sequences, nullptr);

  Project second = shop();
  second.Description = "Another shop";
  Tests t;
  bool imageWritten = false;
  try {
    projects_.Create(second, t.cases, t.sequences, [&] {
      imageWritten = true;
      return std::string("elsewhere.png");
    });
    ADD_FAILURE() << "the second project was stored";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NameTaken)) << e.what();
  }
  EXPECT_FALSE(imageWritten);
  EXPECT_EQ(projects_.Get(kShop)->Description, "The shop");
  EXPECT_EQ(count("test_cases"), 0);
}

// A creation that fails after its image was written takes the file back:
// the error comes through, no project is stored and only the files that
// were there before remain.
TEST_F(ProjectCreation, AFailureAfterTheImageLeavesNoImageFile) {
  namespace fs = std::filesystem;
  platform::testutil::TempDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  const auto filesBelowData = [] {
    std::set<std::string> out;
    if (!fs::exists("data")) return out;
    for (const auto& e : fs::recursive_directory_iterator("data")) {
      if (e.is_regular_file()) out.insert(e.path().generic_string());
    }
    return out;
  };
  struct Row {
    std::string table;  // whose insert, after the image, is refused
    std::set<std::string> before;
  };
  for (const Row& row : std::vector<Row>{
           {"project_versions", {}},
           {"test_cases", {}},
           {"test_sequence_versions", {}},
           {"test_cases", {"data/projects/alice/Shop/uploads/1_left.txt"}},
       }) {
    SCOPED_TRACE(row.table);
    fs::remove_all("data");
    for (const auto& f : row.before) dir.Write(f, "left behind");
    db_.Engine().Exec("CREATE TRIGGER refuse BEFORE INSERT ON " + row.table +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Project p = shop();
    Tests t;
    storeuploads::NewProjectImage image("data:image/png;base64,iVBORw0KGgo=", {"data", "alice", "Shop", ""});
    bool written = false;
    try {
      projects_.Create(
          p, t.cases, t.sequences,
          [&] {
            written = true;
            return image.Write();
          },
          [&] { image.Discard(); });
      ADD_FAILURE() << "the project was stored";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(filesBelowData(), row.before);
    expectNothingStored();
    db_.Engine().Exec("DROP TRIGGER refuse");
  }
  fs::current_path(previous);
}

// The shop's tests and 130 cases more (more than a page of the read),
// stored; a read of its file hands on what it reads as text, in its order:
// "project Shop", "case Login", "sequence Smoke: Login Logout".
class ProjectFile : public ProjectCreation {
 protected:
  void SetUp() override {
    ProjectCreation::SetUp();
    Project p = shop();
    Tests t;
    for (int i = 0; i < 130; ++i) t.cases.push_back(newCase("More " + std::to_string(1000 + i)));
    projects_.Create(p, t.cases, t.sequences, nullptr);
  }

  // Reads the file; during runs once, when the first case has come (its
  // writes go through other connections); the read stops at the part stop.
  std::vector<std::string> read(const std::function<void()>& during = {}, const std::string& stop = "") {
    std::vector<std::string> parts;
    const auto hand = [&](std::string part) {
      parts.push_back(part);
      if (during && parts.size() == 2) during();
      return part != stop;
    };
    projects_.ReadProjectFile(kShop, {.project = [&](const Project& p) { return hand("project " + p.Name); },
                                      .eachCase = [&](test::Case& c) { return hand("case " + c.Name); },
                                      .eachSequence = [&](test::Sequence& s) {
                                        std::string names;
                                        for (const auto& n : caseNames(s.SequenceVersions.at(0))) names += " " + n;
                                        return hand("sequence " + s.Name + ":" + names);
                                      }});
    return parts;
  }

  static std::vector<std::string> stored() {
    std::vector<std::string> want{"project Shop", "case Login", "case Logout"};
    for (int i = 0; i < 130; ++i) want.push_back("case More " + std::to_string(1000 + i));
    want.push_back("sequence Smoke: Login Logout");
    return want;
  }

  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
};

TEST_F(ProjectFile, HandsOnTheProjectThenItsCasesThenItsSequences) { EXPECT_EQ(read(), stored()); }

// Writes that commit while the file is read (a case renamed, a sequence
// added, a case deleted) are not in it: the cases and the sequences are of
// the moment the read began, and the sequences hold the cases as the file
// names them. A read begun afterwards sees them.
TEST_F(ProjectFile, WritesDuringTheReadAreNotInTheFile) {
  EXPECT_EQ(read([&] {
              cases_.Rename(TestID(kShop, "Logout", true), TestID(kShop, "Signout", true));
              test::Sequence late = test::NewTestSequence("Late", "", {}, {},
                                                          {*cases_.Get(TestID(kShop, "Login", true))}, kShop);
              sequences_.Add(late);
              cases_.Delete(*cases_.Get(TestID(kShop, "More 1129", true)));
            }),
            stored());

  const std::vector<std::string> after = read();
  EXPECT_NE(std::find(after.begin(), after.end(), "case Signout"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "case More 1129"), after.end());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after.end()[-2], "sequence Late: Login");
  EXPECT_EQ(after.back(), "sequence Smoke: Login Signout");
}

// A visitor that says no ends the read there, wherever it is.
TEST_F(ProjectFile, StopsWhereAVisitorSaysNo) {
  const std::vector<std::string> all = stored();
  for (const std::string stop : {"project Shop", "case Login", "case More 1100", "sequence Smoke: Login Logout"}) {
    SCOPED_TRACE(stop);
    const auto end = std::find(all.begin(), all.end(), stop);
    ASSERT_NE(end, all.end());
    EXPECT_EQ(read({}, stop), std::vector<std::string>(all.begin(), end + 1));
  }
}

TEST_F(ProjectFile, AProjectThatIsGoneIsNotFound) {
  int handed = 0;
  const auto count = [&](auto&) { return ++handed > 0; };
  try {
    projects_.ReadProjectFile(ProjectID(ActorID("alice"), "Gone"),
                              {.project = count, .eachCase = count, .eachSequence = count});
    ADD_FAILURE() << "no failure";
  } catch (const failure::Failure& f) {
    EXPECT_EQ(f.kind(), failure::Kind::NotFound);
    EXPECT_EQ(f.subject(), failure::Subject::Project);
  }
  EXPECT_EQ(handed, 0);
}

}  // namespace
}  // namespace vrn::store
