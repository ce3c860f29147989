// The read of a project's download: the project, its cases and its
// sequences of one moment, however the project changes while it is read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "failure/failure.h"
#include "store/cases.h"
#include "store/projects.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/users.h"

namespace vrn::store {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::project::Project;

const ProjectID kShop{ActorID("alice"), "Shop"};

test::Case newCase(const std::string& name) {
  return test::NewTestCase(name, name + " works", {}, {}, {}, domain::duration::NewDuration(0, 1, 0), kShop);
}

std::vector<std::string> caseNames(const test::Sequence& s) {
  std::vector<std::string> out;
  for (const auto& c : s.SequenceVersions.at(0).Cases) out.push_back(c.Name);
  return out;
}

// What a read handed on, in the order it came.
struct Read {
  std::vector<std::string> parts;  // "project Shop", "case Login", "sequence Smoke: Login Logout"
};

class ProjectFile : public testing::Test {
 protected:
  // alice's Shop: the cases Login, Logout and 130 more (more than a page
  // of the read), the sequence Smoke of Login and Logout.
  void SetUp() override {
    domain::user::PasswordUser alice;
    alice.Name = "alice";
    alice.Password = "pw";
    UsersSQL(db_.Engine()).Add(alice);
    Project p = domain::project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
    std::vector<test::Case> cases{newCase("Login"), newCase("Logout")};
    for (int i = 0; i < 130; ++i) cases.push_back(newCase("More " + std::to_string(1000 + i)));
    std::vector<test::Sequence> sequences{
        test::NewTestSequence("Smoke", "Both", {}, {}, {cases[0], cases[1]}, kShop)};
    projects_.Create(p, cases, sequences, nullptr);
  }

  // Reads the file; during runs once, on another connection, when the first
  // case has come; each part stops the read when stop names it.
  Read read(const std::function<void()>& during = {}, const std::string& stop = "") {
    Read r;
    bool ran = false;
    const auto hand = [&](std::string part) {
      r.parts.push_back(part);
      if (part.starts_with("case") && during && !ran) {
        ran = true;
        during();
      }
      return part != stop;
    };
    projects_.ReadProjectFile(kShop, {.project = [&](const Project& p) { return hand("project " + p.Name); },
                                      .eachCase = [&](test::Case& c) { return hand("case " + c.Name); },
                                      .eachSequence = [&](test::Sequence& s) {
                                        std::string names;
                                        for (const auto& n : caseNames(s)) names += " " + n;
                                        return hand("sequence " + s.Name + ":" + names);
                                      }});
    return r;
  }

  static std::vector<std::string> expectedParts() {
    std::vector<std::string> want{"project Shop", "case Login", "case Logout"};
    for (int i = 0; i < 130; ++i) want.push_back("case More " + std::to_string(1000 + i));
    want.push_back("sequence Smoke: Login Logout");
    return want;
  }

  TestDatabase db_;
  ProjectsSQL projects_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
};

TEST_F(ProjectFile, HandsOnTheProjectThenItsCasesThenItsSequences) {
  EXPECT_EQ(read().parts, expectedParts());
}

// Writes that commit while the file is read (a case renamed, a sequence
// added, a case deleted) are not in it: the cases and the sequences are of
// the moment the read began, and the sequences hold the cases as the file
// names them. A read begun afterwards sees them.
TEST_F(ProjectFile, WritesDuringTheReadAreNotInTheFile) {
  const Read r = read([&] {
    cases_.Rename(TestID(kShop, "Logout", true), TestID(kShop, "Signout", true));
    test::Sequence late = test::NewTestSequence("Late", "", {}, {}, {*cases_.Get(TestID(kShop, "Login", true))}, kShop);
    sequences_.Add(late);
    cases_.Delete(*cases_.Get(TestID(kShop, "More 1129", true)));
  });
  EXPECT_EQ(r.parts, expectedParts());

  const Read after = read();
  EXPECT_NE(std::find(after.parts.begin(), after.parts.end(), "case Signout"), after.parts.end());
  EXPECT_EQ(std::find(after.parts.begin(), after.parts.end(), "case More 1129"), after.parts.end());
  EXPECT_EQ(after.parts.back(), "sequence Smoke: Login Signout");
  EXPECT_EQ(after.parts.at(after.parts.size() - 2), "sequence Late: Login");
}

// A visitor that says no ends the read there, wherever it is.
TEST_F(ProjectFile, StopsWhereAVisitorSaysNo) {
  const std::vector<std::string> all = expectedParts();
  for (const std::string stop : {"project Shop", "case Login", "case More 1100", "sequence Smoke: Login Logout"}) {
    SCOPED_TRACE(stop);
    const auto end = std::find(all.begin(), all.end(), stop);
    ASSERT_NE(end, all.end());
    EXPECT_EQ(read({}, stop).parts, std::vector<std::string>(all.begin(), end + 1));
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
