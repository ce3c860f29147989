/*
 * Checks the short reads of TestListsSQL against tests stored through CasesSQL and SequencesSQL.
 * The fixture's helpers store tests with several versions, steps and included cases, and rowsOf
 * reduces what is read to name, labels and newest version, so that the list rows can be compared
 * both with written-out values and with the whole reads of the two stores. Rows that the tests
 * need but the helpers do not make, such as a case without versions, are inserted by SQL.
 */
#include "store/test_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/cases.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Label;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Sequence;
using domain::test::SequenceVersion;
using platform::timeutil::Time;

const ProjectID kShop{ActorID("alice"), "Shop"};
// The same project name under another owner, so that a lookup by project name alone would mix the
// two.
const ProjectID kOther{ActorID("bob"), "Shop"};

// alice's Shop holds the labels db and ui; bob's Shop holds a case of a
// name that alice's has too, so that a read of one project shows its own.
class TestListsTest : public testing::Test {
 protected:
  // The label ui is stored before db, so labels ordered by row id instead of by name would come
  // out the wrong way round.
  void SetUp() override {
    const int64_t alice = world_.User("alice");
    shopRow_ = world_.Project(alice, "Shop");
    world_.Label(shopRow_, "ui", "the surface", "007bff");
    world_.Label(shopRow_, "db", "the tables", "ff0000");
    world_.Project(world_.User("bob"), "Shop");
  }

  // Everything derives from the number, so a mixed-up version is noticed: number 2 is a minor
  // change dated 1'700'000'002, number 3 is not minor. The description and the step are there to
  // be left out by the list rows.
  static CaseVersion version(int nr) {
    CaseVersion v;
    v.VersionNr = nr;
    v.Message = "change " + std::to_string(nr);
    v.IsMinor = nr % 2 == 0;
    v.Description = "description " + std::to_string(nr);
    v.CreationDate = Time::FromUnix(1'700'000'000 + nr);
    v.Steps = {{"act " + std::to_string(nr), "see", 1}};
    return v;
  }
  // Versions are added newest first, so 3 gives the order 3, 2, 1 and position 0 is the newest.
  // The case is returned after Add because tests go on to use its row id.
  Case addCase(const std::string& name, int versions, std::vector<Label> labels, const ProjectID& p = kShop) {
    Case c;
    c.Name = name;
    c.Project = p;
    c.Labels = std::move(labels);
    for (int nr = versions; nr >= 1; --nr) c.TestCaseVersions.push_back(version(nr));
    cases_.Add(c);
    return c;
  }
  // Each version holds all the included cases, which gives the list rows something to leave out.
  Sequence addSequence(const std::string& name, int versions, std::vector<Label> labels,
                       const std::vector<Case>& included) {
    Sequence s;
    s.Name = name;
    s.Project = kShop;
    s.Labels = std::move(labels);
    for (int nr = versions; nr >= 1; --nr) {
      SequenceVersion v;
      v.VersionNr = nr;
      v.Message = "sequence change " + std::to_string(nr);
      v.CreationDate = Time::FromUnix(1'700'001'000 + nr);
      v.Cases = included;
      s.SequenceVersions.push_back(v);
    }
    sequences_.Add(s);
    return s;
  }

  // The database is declared before the members that take its engine, because members are
  // initialized in the order of declaration.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  int64_t shopRow_ = 0;
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
  TestListsSQL lists_{db_.Engine()};
};

struct Row {
  std::string name;
  std::vector<std::string> labels;
  int version;  // 0: none
  std::string message;
  friend bool operator==(const Row&, const Row&) = default;
};

// Works for both kinds of test: newest gives a pointer to the newest version, or null for a test
// without one, which then keeps version 0 and an empty message.
template <class Test, class Newest>
std::vector<Row> rowsOf(const std::vector<Test>& tests, Newest newest) {
  std::vector<Row> rows;
  for (const Test& t : tests) {
    Row r{t.Name, {}, 0, ""};
    // The tests are stored with label names alone, so a color here shows that the label was read
    // from the project's own labels.
    for (const Label& l : t.Labels) r.labels.push_back(l.Name + "/" + l.Color);
    if (const auto* v = newest(t)) {
      r.version = v->VersionNr;
      r.message = v->Message;
    }
    rows.push_back(r);
  }
  return rows;
}

TEST_F(TestListsTest, CaseRowsHoldTheNewestVersionAlone) {
  addCase("Logout", 2, {{"ui", "", ""}});
  addCase("Login", 3, {{"ui", "", ""}, {"db", "", ""}});
  addCase("Login", 1, {}, kOther);
  // Inserted by hand to get a case without any version, which the case lists leave out.
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, ?)", {shopRow_, "Draft"});

  const std::vector<Case> rows = lists_.CaseRows(kShop);
  // The pointer goes into the vector that is being read, so it is good only as long as that vector
  // lives; rowsOf copies what it needs from it.
  const auto newest = [](const Case& c) { return c.TestCaseVersions.empty() ? nullptr : &c.TestCaseVersions[0]; };
  EXPECT_EQ(rowsOf(rows, newest), (std::vector<Row>{
                                      {"Login", {"db/ff0000", "ui/007bff"}, 3, "change 3"},
                                      {"Logout", {"ui/007bff"}, 2, "change 2"},
                                  }));
  // The same cases, labels and newest versions as the whole read.
  EXPECT_EQ(rowsOf(rows, newest), rowsOf(cases_.List(kShop), newest));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].TestCaseVersions.size(), 1u);
  EXPECT_TRUE(rows[0].TestCaseVersions[0].Steps.empty());
  // The date of version 3, 1'700'000'000 + 3, shows that the columns beside number and message
  // come from the newest version too.
  EXPECT_EQ(rows[0].TestCaseVersions[0].CreationDate, Time::FromUnix(1'700'000'003));
  EXPECT_FALSE(rows[0].TestCaseVersions[0].IsMinor);
  EXPECT_TRUE(rows[1].TestCaseVersions[0].IsMinor);
  EXPECT_EQ(rows[0].ID(), (domain::id::TestID(kShop, "Login", true)));
}

TEST_F(TestListsTest, SequenceRowsKeepSequencesWithoutVersions) {
  const Case login = addCase("Login", 1, {});
  addSequence("Checkout", 2, {{"db", "", ""}}, {login});
  addSequence("Browse", 1, {}, {login});
  // Unlike a case, a sequence without versions stays in the list; it is expected below with
  // version 0.
  db_.Engine().Exec("INSERT INTO test_sequences (project_id, name) VALUES (?, ?)", {shopRow_, "Empty"});

  const std::vector<Sequence> rows = lists_.SequenceRows(kShop);
  const auto newest = [](const Sequence& s) { return s.SequenceVersions.empty() ? nullptr : &s.SequenceVersions[0]; };
  EXPECT_EQ(rowsOf(rows, newest), (std::vector<Row>{
                                      {"Browse", {}, 1, "sequence change 1"},
                                      {"Checkout", {"db/ff0000"}, 2, "sequence change 2"},
                                      {"Empty", {}, 0, ""},
                                  }));
  EXPECT_EQ(rowsOf(rows, newest), rowsOf(sequences_.List(kShop), newest));
  ASSERT_EQ(rows.size(), 3u);
  // Checkout was stored with Login in both versions, yet the row has no cases: the list read
  // leaves them out.
  EXPECT_TRUE(rows[1].SequenceVersions[0].Cases.empty());
}

// A link that names a label of another project (no store writes one) still
// shows that label, as the whole read of the case shows it.
TEST_F(TestListsTest, CaseRowsShowALinkedLabelOfAnotherProject) {
  const Case login = addCase("Login", 1, {{"ui", "", ""}});
  // The label belongs to a project of carol's, so reading the labels of Shop alone does not find
  // it.
  const int64_t foreign = world_.Label(world_.Project(world_.User("carol"), "Lab"), "api", "elsewhere", "00ef00");
  db_.Engine().Exec("INSERT INTO test_case_labels (test_case, label) VALUES (?, ?)", {login.Id, foreign});

  // Needs no check for an empty vector, since a case is listed only if it has a version.
  const auto newest = [](const Case& c) { return &c.TestCaseVersions[0]; };
  // The label api comes first although it was stored last: the labels of both projects are sorted
  // together by name.
  EXPECT_EQ(rowsOf(lists_.CaseRows(kShop), newest),
            (std::vector<Row>{{"Login", {"api/00ef00", "ui/007bff"}, 1, "change 1"}}));
  EXPECT_EQ(rowsOf(lists_.CaseRows(kShop), newest), rowsOf(cases_.List(kShop), newest));
}

// The names alone: the same tests in the same order as the rows, names
// that sort by bytes (upper case before lower, "a b" before "ab").
TEST_F(TestListsTest, NamesAreThoseOfTheRows) {
  const Case login = addCase("login", 1, {});
  addCase("Login", 2, {{"ui", "", ""}});
  addCase("a b", 1, {});
  addCase("ab", 1, {});
  addCase("Elsewhere", 1, {}, kOther);
  // Draft must be missing from the case names, whereas Empty, inserted below in the same way, must
  // be among the sequence names.
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, ?)", {shopRow_, "Draft"});
  addSequence("smoke", 1, {}, {login});
  addSequence("Smoke", 2, {}, {login});
  db_.Engine().Exec("INSERT INTO test_sequences (project_id, name) VALUES (?, ?)", {shopRow_, "Empty"});

  using Names = std::vector<std::string>;
  const auto names = [](const auto& tests) {
    Names n;
    for (const auto& t : tests) n.push_back(t.Name);
    return n;
  };
  EXPECT_EQ(lists_.CaseNames(kShop), (Names{"Login", "a b", "ab", "login"}));
  EXPECT_EQ(lists_.CaseNames(kShop), names(lists_.CaseRows(kShop)));
  EXPECT_EQ(lists_.SequenceNames(kShop), (Names{"Empty", "Smoke", "smoke"}));
  EXPECT_EQ(lists_.SequenceNames(kShop), names(lists_.SequenceRows(kShop)));
  EXPECT_EQ(lists_.CaseNames(kOther), (Names{"Elsewhere"}));
  // A stored project without sequences gives an empty list; only a project that is not stored
  // fails.
  EXPECT_EQ(lists_.SequenceNames(kOther), Names{});
}

// Every row of the lists is found through an index (the cases and sequences
// through the project's index of names): no table is scanned whole.
TEST_F(TestListsTest, ListsScanNoTable) {
  const Case logout = addCase("Logout", 2, {{"ui", "", ""}});
  addCase("Login", 3, {{"ui", "", ""}, {"db", "", ""}});
  addCase("Elsewhere", 1, {}, kOther);
  addSequence("Smoke", 2, {{"ui", "", ""}}, {logout});
  for (const auto& [what, read] : std::vector<std::pair<std::string, std::function<std::size_t()>>>{
           {"case rows", [&] { return lists_.CaseRows(kShop).size(); }},
           {"sequence rows", [&] { return lists_.SequenceRows(kShop).size(); }},
           {"case names", [&] { return lists_.CaseNames(kShop).size(); }},
           {"sequence names", [&] { return lists_.SequenceNames(kShop).size(); }},
           {"cases", [&] { return cases_.List(kShop).size(); }},
           {"sequences", [&] { return sequences_.List(kShop).size(); }},
       }) {
    SCOPED_TRACE(what);
    // The counter belongs to the engine and has already counted earlier statements, so only its
    // growth across the read is checked.
    const uint64_t scanned = db_.Engine().FullScanSteps();
    // The read runs inside this check and has to stay between the two looks at the counter. It
    // must find something, as a read of nothing would prove little about scans.
    EXPECT_GT(read(), 0u);
    EXPECT_EQ(db_.Engine().FullScanSteps() - scanned, 0u);
  }
}

TEST_F(TestListsTest, AnUnknownProjectFails) {
  // Two ways to be unknown: an owner who exists but has no such project, and an owner who does not
  // exist, with a project name that others use.
  for (const ProjectID& p : {ProjectID(ActorID("alice"), "Nope"), ProjectID(ActorID("nobody"), "Shop")}) {
    SCOPED_TRACE(p.Owner() + "/" + p.Project());
    EXPECT_NE(FailureText([&] { lists_.CaseRows(p); }), "");
    EXPECT_NE(FailureText([&] { lists_.SequenceRows(p); }), "");
    EXPECT_NE(FailureText([&] { lists_.CaseNames(p); }), "");
    EXPECT_NE(FailureText([&] { lists_.SequenceNames(p); }), "");
  }
}

}  // namespace
}  // namespace vrn::store
