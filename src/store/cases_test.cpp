/*
 * Exercises CasesSQL against a real database that the fixture sets up for each test. A test
 * usually stores cases built by caseOf and version, calls one operation, and then checks three
 * things: what Get or List reads back, the row counts of the tables below a case, and the kind or
 * text of a failure. Rows that CasesSQL does not write itself, such as tasks, comments, protocols
 * and sequences, are inserted by plain SQL. Comparing counts before and after a refused call shows
 * that its transaction left nothing behind.
 */
#include "store/cases.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"
#include "platform/jsonform/jsonform.h"
#include "store/errors.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

namespace mapper = platform::mapper;
using domain::duration::Duration;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::project::Label;
using domain::project::Variant;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Precondition;
using domain::test::Step;
using platform::timeutil::Time;

// alice owns Shop with the labels ui and db and the SUT versions v1 (linux,
// mac, win) and v2 (arm); bob owns a Shop of his own.
class CasesTest : public testing::Test {
 protected:
  // The label ui is stored before db, so a read that forgot to sort labels by name would show.
  // Bob's project has the same name as Alice's, so a look-up that ignored the owner would show
  // too.
  void SetUp() override {
    alice_ = world_.User("alice");
    shop_ = world_.Project(alice_, "Shop");
    world_.Label(shop_, "ui", "the surface", "blue");
    world_.Label(shop_, "db", "the tables", "red");
    world_.SUTVersion(shop_, "v1", {"linux", "mac", "win"});
    world_.SUTVersion(shop_, "v2", {"arm"});
    world_.Project(world_.User("bob"), "Shop");
  }

  // Nearly every field follows from nr, so that values mixed up between versions are noticed: nr 2
  // gives "change 2", a minor version, 120 seconds and the Unix time 1700000002. Every version has
  // two preconditions, the second with the same text throughout.
  static CaseVersion version(int nr, std::vector<Step> steps = {}, domain::test::SUTVersions sut = {}) {
    CaseVersion v;
    v.VersionNr = nr;
    v.Message = "change " + std::to_string(nr);
    v.IsMinor = nr % 2 == 0;
    v.Description = "description " + std::to_string(nr);
    v.Duration = Duration(int64_t{nr} * 60'000'000'000);
    v.CreationDate = Time::FromUnix(1'700'000'000 + nr);
    v.Steps = std::move(steps);
    v.Preconditions = {Precondition{0, 0, "logged out " + std::to_string(nr)}, Precondition{0, 0, "cart empty"}};
    v.Versions = std::move(sut);
    return v;
  }
  // A case whose versions are numbered n down to 1.
  static Case caseOf(const std::string& name, int n, const ProjectID& project = kShop) {
    Case c;
    c.Name = name;
    c.Project = project;
    // Counts down because a case lists its newest version first: n = 3 gives the versions 3, 2, 1,
    // with one step each.
    for (int nr = n; nr >= 1; --nr) c.TestCaseVersions.push_back(version(nr, {{"act", "see", 1}}));
    return c;
  }
  static TestID idOf(const std::string& name, const ProjectID& project = kShop) { return TestID(project, name, true); }

  // Every table below a case, with its row count, to show what a call kept.
  std::map<std::string, int64_t> counts() {
    std::map<std::string, int64_t> out;
    // Protocols, tasks and comments are not among these tables; a test that touches them has to
    // count them itself.
    for (const char* t : {"test_cases", "test_case_versions", "test_steps", "test_case_preconditions",
                          "test_case_labels", "test_case_version_project_variants"}) {
      out[t] = world_.Count(t);
    }
    return out;
  }

  static inline const ProjectID kShop{ActorID("alice"), "Shop"};
  // The database must be declared before the world and the store: members are initialised in this
  // order, and both of the others take its engine.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  int64_t alice_ = 0, shop_ = 0;
};

TEST_F(CasesTest, ASavedCaseReadsBackWholeAfterARename) {
  Case c;
  c.Name = "Login";
  c.Project = kShop;
  // The project has no label ghost, so that name must drop out without failing the save.
  c.Labels = {Label{"ui", "", ""}, Label{"db", "", ""}, Label{"ghost", "", ""}};
  // Version 3 gives its steps out of order, its variants in another order than the project's, a
  // variant v1 does not have, and a SUT version without variants. Version 1 has neither steps nor
  // SUT versions, so empty lists are covered as well.
  c.TestCaseVersions = {
      version(3, {{"third", "c", 3}, {"first", "a", 1}, {"second", "b", 2}},
              {{"v1", Version{"v1", {Variant{"mac"}, Variant{"linux"}, Variant{"bsd"}}}}, {"v2", Version{"v2", {}}}}),
      version(2, {{"only", "x", 1}}, {{"v2", Version{"v2", {Variant{"arm"}}}}}),
      version(1),
  };
  cases_.Add(c);
  EXPECT_GT(c.Id, 0);
  EXPECT_EQ(c.ProjectID, shop_);

  // What belongs to the case refers to its row id and not to its name, so everything below must
  // still be found under the new name.
  cases_.Rename(idOf("Login"), idOf("Sign in"));
  EXPECT_EQ(cases_.Get(idOf("Login")), std::nullopt);
  const auto got = cases_.Get(idOf("Sign in"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Id, c.Id);
  EXPECT_EQ(got->ProjectID, shop_);
  EXPECT_EQ(got->Name, "Sign in");
  EXPECT_EQ(got->Project, kShop);
  EXPECT_EQ(got->Labels, (std::vector<Label>{{"db", "the tables", "red"}, {"ui", "the surface", "blue"}}));

  ASSERT_EQ(got->TestCaseVersions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const CaseVersion& v = got->TestCaseVersions[i];
    const CaseVersion& want = c.TestCaseVersions[i];
    SCOPED_TRACE(want.VersionNr);
    EXPECT_EQ(v.VersionNr, want.VersionNr);
    EXPECT_EQ(v.Message, want.Message);
    EXPECT_EQ(v.IsMinor, want.IsMinor);
    EXPECT_EQ(v.Description, want.Description);
    EXPECT_EQ(v.Duration, want.Duration);
    EXPECT_EQ(v.CreationDate, want.CreationDate);
    // The reader fills this in from the id it was called with; it is not stored, and so follows
    // the rename.
    EXPECT_EQ(v.Case, idOf("Sign in"));
    // Each version has precondition rows of its own, in the order given.
    ASSERT_EQ(v.Preconditions.size(), 2u);
    EXPECT_EQ(v.Preconditions, want.Preconditions);  // Add wrote the row ids back
    EXPECT_GT(v.Preconditions[0].Id, 0);
    EXPECT_LT(v.Preconditions[0].Id, v.Preconditions[1].Id);
    EXPECT_EQ(v.Preconditions[0].Content, "logged out " + std::to_string(want.VersionNr));
  }
  // Equal texts in two versions must still be separate rows, each pointing at its own version's
  // row.
  EXPECT_NE(got->TestCaseVersions[0].Preconditions[0].TestVersion,
            got->TestCaseVersions[1].Preconditions[0].TestVersion);
  EXPECT_EQ(got->TestCaseVersions[0].Steps,
            (std::vector<Step>{{"first", "a", 1}, {"second", "b", 2}, {"third", "c", 3}}));
  // Variants in the order of their rows; unknown ones and a SUT version without variants leave nothing.
  EXPECT_EQ(got->TestCaseVersions[0].Versions,
            (domain::test::SUTVersions{{"v1", Version{"v1", {Variant{"linux"}, Variant{"mac"}}}}}));
  // Only one link was stored for this version, so exactly one SUT version with one variant comes
  // back.
  EXPECT_EQ(got->TestCaseVersions[1].Versions, (domain::test::SUTVersions{{"v2", Version{"v2", {Variant{"arm"}}}}}));
  EXPECT_TRUE(got->TestCaseVersions[2].Versions.empty());
}

TEST_F(CasesTest, SavingLabelsRelinksOnlyTheLabels) {
  Case c = caseOf("Login", 2);
  c.Labels = {Label{"ui", "", ""}};
  cases_.Add(c);
  const auto before = counts();

  // Only the names of the given labels count: description and colour come back as the project has
  // them, and ghost drops out again.
  cases_.SaveLabels(idOf("Login"), {Label{"db", "ignored", "ignored"}, Label{"ghost", "", ""}});
  const auto got = cases_.Get(idOf("Login"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Labels, (std::vector<Label>{{"db", "the tables", "red"}}));
  EXPECT_EQ(got->TestCaseVersions.size(), 2u);
  EXPECT_EQ(counts(), before);  // one link in place of another, no new version rows

  // An empty list is a valid request that removes every link.
  cases_.SaveLabels(idOf("Login"), {});
  EXPECT_EQ(world_.Count("test_case_labels"), 0);
  try {
    // Logout is not stored. The count afterwards shows that no link was written before the
    // failure.
    cases_.SaveLabels(idOf("Logout"), {Label{"ui", "", ""}});
    ADD_FAILURE() << "saved";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
  }
  EXPECT_EQ(world_.Count("test_case_labels"), 0);
}

TEST_F(CasesTest, ANewVersionIsAppendedWithoutRewritingStoredRows) {
  Case c = caseOf("Login", 1);
  c.Labels = {Label{"ui", "", ""}};
  cases_.Add(c);
  // Kept as raw rows, so that the comparison covers every column of the table and not just those
  // the domain type carries.
  const auto before = db_.Engine().Query("SELECT * FROM test_case_versions");
  const auto preconditionsBefore = db_.Engine().Query("SELECT * FROM test_case_preconditions ORDER BY id");

  Case next = *cases_.Get(idOf("Login"));
  // Of the two versions in the list one is stored, so only the entry at index 0 is inserted. This
  // one moves to index 1, and its changed description must not reach the database.
  next.TestCaseVersions.front().Description = "an edit of the stored version, which is not written";
  next.TestCaseVersions.insert(next.TestCaseVersions.begin(), version(2, {{"new", "step", 1}}));
  cases_.Add(next);

  const auto after = db_.Engine().Query("SELECT * FROM test_case_versions WHERE version_nr = 1");
  ASSERT_EQ(after.size(), 1u);
  for (std::size_t i = 0; i < after[0].Size(); ++i) EXPECT_EQ(after[0].At(i), before[0].At(i)) << after[0].Name(i);
  // The bound is the highest id from before the save, the last one in the ordered read. It leaves
  // out the two preconditions that version 2 added.
  const auto preconditionsAfter = db_.Engine().Query("SELECT * FROM test_case_preconditions WHERE id <= ? ORDER BY id",
                                                     {preconditionsBefore.back().Int("id")});
  ASSERT_EQ(preconditionsAfter.size(), preconditionsBefore.size());
  for (std::size_t i = 0; i < preconditionsAfter.size(); ++i) {
    EXPECT_EQ(preconditionsAfter[i].Text("content"), preconditionsBefore[i].Text("content"));
  }
  const auto got = cases_.Get(idOf("Login"));
  ASSERT_EQ(got->TestCaseVersions.size(), 2u);
  EXPECT_EQ(got->TestCaseVersions[0].Steps, (std::vector<Step>{{"new", "step", 1}}));
  EXPECT_EQ(got->TestCaseVersions[1].Description, "description 1");

  // As many versions as stored: only the label links change.
  const auto stored = counts();
  // Two versions given and two stored leave none to insert, so the save comes down to replacing
  // the labels by an empty list.
  Case same = *got;
  same.Labels = {};
  cases_.Add(same);
  auto want = stored;
  want["test_case_labels"] = 0;
  EXPECT_EQ(counts(), want);
}

TEST_F(CasesTest, AFailedSaveStoresNothing) {
  Case stored = caseOf("Login", 2);
  stored.Labels = {Label{"ui", "", ""}};
  cases_.Add(stored);
  struct Failure {
    const char* what;
    Case c;
    std::string message;
  };
  // The stored case has two versions. A list of one is refused, since the stored versions are
  // taken to be the oldest entries of the list given.
  Case shorter = caseOf("Login", 1);
  Case unknownSUT = caseOf("Login", 3);
  // The SUT version is looked up before its variants, so the unknown name fails even though no
  // variant is listed.
  unknownSUT.TestCaseVersions[0].Versions = {{"v9", Version{"v9", {}}}};
  Case storedNumber = caseOf("Login", 3);
  // The list has three entries and two are stored, so the first counts as new; its number 2 then
  // collides with a stored version.
  storedNumber.TestCaseVersions[0].VersionNr = 2;
  Case newCaseUnknownSUT = caseOf("Logout", 1);
  // Here the case itself is new, so its row is inserted before the version's links fail. The
  // unchanged counts show that the row was rolled back too.
  newCaseUnknownSUT.TestCaseVersions[0].Versions = {{"v9", Version{"v9", {Variant{"x"}}}}};
  // The bindings are not const because Add takes the case by reference to write ids into it. The
  // vector holds copies, so unknownSUT and newCaseUnknownSUT stay as they were for the loop at the
  // end.
  for (auto& [what, c, message] : std::vector<Failure>{
           {"fewer versions than stored", shorter, "has 2 stored versions, more than the 1 given"},
           {"a SUT version the project lacks", unknownSUT, "no version with name \"v9\""},
           {"a version number that is stored", storedNumber, "UNIQUE constraint failed"},
           {"a new case with a SUT version the project lacks", newCaseUnknownSUT, "no version with name \"v9\""},
           {"an unknown project", caseOf("Login", 3, ProjectID(ActorID("alice"), "Mall")),
            "no project with name \"Mall\""},
           {"an unknown owner", caseOf("Login", 3, ProjectID(ActorID("carol"), "Shop")),
            "no owner with name \"carol\""},
       }) {
    SCOPED_TRACE(what);
    // The stored case has ui. Swapping one link for another would leave the counts equal, so the
    // check after the loop reads the labels themselves.
    c.Labels = {Label{"db", "", ""}};
    const auto before = counts();
    const Case given = c;
    const std::string err = FailureText([&] { cases_.Add(c); });
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(counts(), before);
    // Add works on a copy and assigns it back only after the commit, so a failure leaves the
    // caller's id at 0.
    EXPECT_EQ(c.Id, given.Id);  // the record is left as it was
  }
  EXPECT_EQ(cases_.Get(idOf("Login"))->Labels, (std::vector<Label>{{"ui", "the surface", "blue"}}));

  // What the project lacks is for the client to choose again, also when
  // another request dropped it after the handler's own check.
  for (Case* c : {&unknownSUT, &newCaseUnknownSUT}) {
    try {
      cases_.Add(*c);
      ADD_FAILURE() << "a SUT version the project lacks was stored";
    } catch (const failure::Failure& f) {
      EXPECT_EQ(f.kind(), failure::Kind::Invalid);
      EXPECT_EQ(f.subject(), failure::Subject::SUTVersion);
    }
  }
}

// A copy of stored versions keeps the SUT versions and variants each lists,
// in its order and each once, also those the project no longer has; its
// name must be free as a new case's.
TEST_F(CasesTest, ACopyKeepsTheSUTVersionsItsVersionsList) {
  // Alice's v1 has no bsd and her project has no v0, and win is listed twice. Add would drop bsd
  // and refuse v0, while a copy has to keep both.
  const domain::test::SUTVersions listed{
      {"v1", Version{"v1", {Variant{"win"}, Variant{"bsd"}, Variant{"linux"}, Variant{"win"}}}},
      {"v0", Version{"v0", {Variant{"x86"}}}}};
  Case copy = caseOf("Login copy", 2);
  for (auto& v : copy.TestCaseVersions) v.Versions = listed;
  cases_.CreateCopy(copy);
  const auto got = cases_.Get(idOf("Login copy"));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->TestCaseVersions.size(), 2u);
  for (const CaseVersion& v : got->TestCaseVersions) {
    SCOPED_TRACE(v.VersionNr);
    // The second win is skipped and the links are stored as win, bsd, linux. They are read by link
    // id, so this order returns rather than the project's linux, mac, win.
    EXPECT_EQ(v.Versions, (domain::test::SUTVersions{{"v0", Version{"v0", {Variant{"x86"}}}},
                                                     {"v1", Version{"v1", {Variant{"win"}, Variant{"bsd"},
                                                                           Variant{"linux"}}}}}));
  }

  const auto before = counts();
  // A copy under a name in use is refused like a new case, and the id in the caller's record stays
  // 0.
  Case again = caseOf("Login copy", 1);
  try {
    cases_.CreateCopy(again);
    ADD_FAILURE() << "stored twice";
  } catch (const std::exception& e) {
    EXPECT_EQ(failure::KindOf(e), failure::Kind::NameTaken) << e.what();
  }
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(again.Id, 0);
}

TEST_F(CasesTest, ReadsOfMissingCasesAndListsInByteOrder) {
  // In byte order capital letters come before small ones, so Zeta precedes alpha; a comparison
  // that ignored case would put it last.
  for (const char* name : {"alpha", "Zeta", "Beta"}) {
    Case c = caseOf(name, 1);
    cases_.Add(c);
  }
  Case other = caseOf("Other", 1, ProjectID(ActorID("bob"), "Shop"));
  cases_.Add(other);
  // Inserted directly to get a case row that has no version.
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'Draft')", {shop_});

  EXPECT_EQ(cases_.Get(idOf("Nope")), std::nullopt);
  // Get finds the row, but readCases drops a case without versions. Exists looks at the row alone
  // and so answers true for the same name.
  EXPECT_EQ(cases_.Get(idOf("Draft")), std::nullopt);  // a case without versions
  EXPECT_TRUE(cases_.Exists(idOf("Draft")));
  EXPECT_FALSE(cases_.Exists(idOf("Nope")));
  EXPECT_FALSE(cases_.Exists(idOf("alpha", ProjectID(ActorID("bob"), "Shop"))));

  std::vector<std::string> names;
  for (const Case& c : cases_.List(kShop)) names.push_back(c.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Zeta", "alpha"}));

  // A missing project has to be reported as a failure by every read, and not as an empty answer
  // that looks like a project without cases.
  for (const auto& [what, read] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"get", [&] { cases_.Get(idOf("alpha", ProjectID(ActorID("alice"), "Mall"))); }},
           {"exists", [&] { cases_.Exists(idOf("alpha", ProjectID(ActorID("alice"), "Mall"))); }},
           {"list", [&] { cases_.List(ProjectID(ActorID("alice"), "Mall")); }},
           {"batches", [&] { cases_.CaseBatchesOf(ProjectID(ActorID("alice"), "Mall"))->Next(10, [](Case&) {}); }},
       }) {
    SCOPED_TRACE(what);
    EXPECT_NE(FailureText(read).find("no project with name \"Mall\""), std::string::npos);
  }
}

// The list in batches is the list, whatever the batch: more than two
// batches of cases, stored out of their order, and one without versions,
// which neither gives. A failure of the caller ends the read with it.
TEST_F(CasesTest, TheListInBatchesIsTheList) {
  // 7 and 230 have no common factor, so (i * 7) % 230 takes each value from 0 to 229 once, in a
  // scattered order: 0, 7, 14 and so on, with 001 only at i = 33. The cases get one, two or three
  // versions in turn.
  for (int i = 0; i < 230; ++i) {
    Case c = caseOf(fmt::format("case {:03}", (i * 7) % 230), 1 + i % 3);
    cases_.Add(c);
  }
  // The name sorts between case 100 and case 101, so the case without versions falls in the middle
  // of the list and not at an end.
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'case 100a')", {shop_});
  const std::vector<Case> want = cases_.List(kShop);
  ASSERT_EQ(want.size(), 230u);

  // The sizes cover single cases, a last batch that is not full (230 = 32 * 7 + 6), full batches
  // with a remainder (100, 100, 30), exactly the cases listed, exactly the rows stored with the
  // one without versions, and far more than there are.
  for (const std::size_t most : {1u, 7u, 100u, 230u, 231u, 5000u}) {
    SCOPED_TRACE(most);
    const auto batches = cases_.CaseBatchesOf(kShop);
    EXPECT_EQ(platform::jsonform::Write(AllBatches(*batches, most)), platform::jsonform::Write(want));
    // Once the list is used up, a further call must answer false and hand over nothing.
    EXPECT_FALSE(batches->Next(most, [](Case&) { ADD_FAILURE() << "a case after the end"; }));
  }

  const auto batches = cases_.CaseBatchesOf(kShop);
  const std::string failure = FailureText([&] {
    // The first case handed over is the first by name, so the caller's own message about case 000
    // must come through. The List afterwards shows that the store can still be read.
    batches->Next(10, [&](Case& c) { throw std::runtime_error("cannot write " + c.Name); });
  });
  EXPECT_NE(failure.find("cannot write case 000"), std::string::npos) << failure;
  EXPECT_EQ(cases_.List(kShop).size(), 230u);
}

// Each batch reads the cases as they are then, among those stored when the
// first batch was read: one removed before its batch is not listed, one
// changed is listed as changed, and one created meanwhile is not listed,
// wherever its name falls.
TEST_F(CasesTest, ABatchReadsTheCasesStoredWhenTheListBegan) {
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    Case c = caseOf(name, 1);
    cases_.Add(c);
  }
  const auto batches = cases_.CaseBatchesOf(kShop);
  std::vector<std::string> names;
  // This first call settles which cases belong to the list: a to e. What follows changes the store
  // between two batches.
  EXPECT_TRUE(batches->Next(2, [&](Case& c) { names.push_back(c.Name); }));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

  cases_.Delete(*cases_.Get(idOf("d")));
  Case edited = caseOf("c", 2);
  // The edit is based on version 1, the newest stored, and adds version 2. The record carries no
  // row id, so only the name says which case is meant.
  cases_.SaveEdit(idOf("c"), 1, edited);
  // All three names sort after b, where the first batch ended: bb before c, cc between c and e,
  // and f after the end. Continuing by name alone would therefore pick them up.
  for (const char* name : {"bb", "cc", "f"}) {
    Case created = caseOf(name, 1);
    cases_.Add(created);
  }
  // Of c, d and e only d is gone. The case c comes with both versions, since its contents are read
  // with its batch and not when the list began.
  std::vector<Case> rest = AllBatches(*batches, 2);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].Name, "c");
  EXPECT_EQ(rest[0].TestCaseVersions.size(), 2u);
  EXPECT_EQ(rest[1].Name, "e");
}

// A case found by its row id carries its current name; a row of another
// project's case, or no case's row, finds nothing.
TEST_F(CasesTest, ACaseIsFoundByItsRowWithinItsProject) {
  Case login = caseOf("Login", 2);
  cases_.Add(login);
  // Both projects now have a case named Login, so a mix-up of the two would not show in the name
  // alone but does in the row id and project.
  Case bobs = caseOf("Login", 1, ProjectID(ActorID("bob"), "Shop"));
  cases_.Add(bobs);
  cases_.Rename(idOf("Login"), idOf("Sign in"));
  // Within this test the name Case means this table entry from here on, which is why the stored
  // cases are declared above it.
  struct Case {
    const char* what;
    ProjectID project;
    int64_t row;
    std::string found;  // "" for none
  };
  for (const auto& [what, project, row, found] : std::vector<Case>{
           {"the renamed case", kShop, login.Id, "Sign in"},
           {"another project's case", kShop, bobs.Id, ""},
           {"that case in its own project", ProjectID(ActorID("bob"), "Shop"), bobs.Id, "Login"},
           {"no case's row", kShop, bobs.Id + 10, ""},
       }) {
    SCOPED_TRACE(what);
    const auto got = cases_.GetByRow(project, row);
    // A missing case is turned into the empty string, which stands for "none" in the table.
    EXPECT_EQ(got ? got->Name : "", found);
    if (got) {
      EXPECT_EQ(got->Project, project);
      EXPECT_EQ(got->Id, row);
    }
  }
  EXPECT_EQ(cases_.GetByRow(kShop, login.Id)->TestCaseVersions.size(), 2u);
}

TEST_F(CasesTest, RenameStaysInItsProject) {
  Case login = caseOf("Login", 1);
  cases_.Add(login);
  Case logout = caseOf("Logout", 1);
  cases_.Add(logout);
  struct Refusal {
    const char* what;
    TestID from, to;
    std::string message;
    bool notFound;
  };
  const std::string moving = "unsupported operation: test cases currently can not be moved between projects";
  // Mall does not exist, yet the refusal is about moving: the two projects are compared before the
  // target would be looked up. A taken name is refused by the table's unique constraint and is not
  // a NotFound failure.
  for (const auto& [what, from, to, message, notFound] : std::vector<Refusal>{
           {"to another owner", idOf("Login"), idOf("Login", ProjectID(ActorID("bob"), "Shop")), moving, false},
           {"to another project", idOf("Login"), idOf("Login", ProjectID(ActorID("alice"), "Mall")), moving, false},
           {"a case that is not stored", idOf("Nope"), idOf("New"), "no test case with name \"Nope\"", true},
           {"to a name that is taken", idOf("Login"), idOf("Logout"), "UNIQUE constraint failed", false},
       }) {
    SCOPED_TRACE(what);
    try {
      cases_.Rename(from, to);
      ADD_FAILURE() << "renamed";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      EXPECT_EQ((failure::KindOf(e) == failure::Kind::NotFound), notFound);
    }
    // Checked after each refusal, so that a half-done rename is blamed on the entry that caused
    // it.
    EXPECT_TRUE(cases_.Get(idOf("Login")));
    EXPECT_TRUE(cases_.Get(idOf("Logout")));
  }
}

TEST_F(CasesTest, DeleteRemovesEverythingOfTheCaseItLooksUp) {
  auto& e = db_.Engine();
  Case login = caseOf("Login", 2);
  login.Labels = {Label{"ui", "", ""}};
  login.TestCaseVersions[0].Versions = {{"v1", Version{"v1", {Variant{"linux"}}}}};
  cases_.Add(login);
  // A second case with the same kinds of rows shows whether a delete reaches beyond its own case.
  Case kept = caseOf("Kept", 1);
  kept.Labels = {Label{"ui", "", ""}};
  cases_.Add(kept);
  const auto keptBefore = cases_.Get(idOf("Kept"));

  // Rows of other stores that refer to the case by its row id.
  const int64_t list = e.Exec("INSERT INTO todo_lists (user_id) VALUES (?)", {alice_}).lastInsertID;
  const char* item =
      "INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
      "VALUES (?, ?, ?, ?, ?, 0)";
  // One task for each case; only the one that refers to Login may go.
  e.Exec(item, {0, list, alice_, shop_, login.Id});
  e.Exec(item, {1, list, alice_, shop_, kept.Id});
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'gone')", {login.Id});
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'kept')", {kept.Id});
  // Comments on cases and sequences share a table and may carry equal row ids. The delete has to
  // look at is_case too, or it would take this one along.
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 0, 'on a sequence with that row id')", {login.Id});
  // Each case gets a protocol with one step result. The protocols are not tied to a sequence run,
  // so they do not keep a case from being deleted.
  for (const int64_t id : {login.Id, kept.Id}) {
    const int64_t p = e.Exec(
                           "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id, "
                           "result) VALUES (1, ?, 1, ?, 'Pass')",
                           {id, shop_})
                          .lastInsertID;
    e.Exec("INSERT INTO test_case_step_protocols (test_case, case_protocol, result) VALUES (?, 1, 'Pass')", {p});
  }
  const int64_t sequence =
      e.Exec("INSERT INTO test_sequences (project_id, name) VALUES (?, 'Smoke')", {shop_}).lastInsertID;
  const int64_t sv =
      e.Exec("INSERT INTO test_sequence_versions (test_sequence_id, version_nr) VALUES (?, 1)", {sequence})
          .lastInsertID;
  // This link alone makes Smoke hold Login.
  e.Exec("INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) VALUES (?, ?, 0)",
         {sv, login.Id});

  const auto before = counts();
  Case missing = caseOf("Nope", 1);
  // The name is unknown but the id is that of Kept. Deleting by id would remove Kept instead of
  // failing.
  missing.Id = kept.Id;  // a record's id is never trusted
  try {
    cases_.Delete(missing);
    ADD_FAILURE() << "deleted";
  } catch (const std::exception& err) {
    EXPECT_TRUE((failure::KindOf(err) == failure::Kind::NotFound));
    EXPECT_NE(std::string(err.what()).find("no test case with name \"Nope\""), std::string::npos);
  }
  EXPECT_EQ(counts(), before);

  // The sequence Smoke keeps Login; once its version no longer lists Login, Login goes.
  Case record = login;
  // The same mismatch with a name that is stored: Login must go and Kept must stay, though the
  // record carries Kept's id.
  record.Id = kept.Id;
  EXPECT_EQ(cases_.SequencesHolding(idOf("Login")), std::vector<std::string>{"Smoke"});
  // Kept has a protocol of its own, but no sequence lists it and no sequence run holds that
  // protocol, so the answer is empty.
  EXPECT_TRUE(cases_.SequencesHolding(idOf("Kept")).empty());
  try {
    cases_.Delete(record);
    ADD_FAILURE() << "deleted a case that a sequence lists";
  } catch (const std::exception& err) {
    const failure::Failure held = failure::FailureOf(err);
    ASSERT_EQ(held.kind(), failure::Kind::Held) << err.what();
    // The failure carries the plain names besides its message, so a caller can show them without
    // taking the text apart.
    EXPECT_EQ(held.names(), std::vector<std::string>{"Smoke"});
  }
  EXPECT_EQ(counts(), before);
  // counts() leaves this table out, so the sequence's link is checked separately.
  EXPECT_EQ(world_.Count("test_sequence_version_test_cases"), 1);
  // Removes the only thing that held Login; the same call with the same record now has to succeed.
  e.Exec("DELETE FROM test_sequence_version_test_cases WHERE test_sequence_version = ?", {sv});
  cases_.Delete(record);
  EXPECT_EQ(cases_.Get(idOf("Login")), std::nullopt);
  const auto got = cases_.Get(idOf("Kept"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->TestCaseVersions.size(), keptBefore->TestCaseVersions.size());
  EXPECT_EQ(got->Labels, keptBefore->Labels);
  // These are the rows of Kept alone: one version with one step, two preconditions and one label
  // link. The single variant link belonged to Login and is gone.
  const std::map<std::string, int64_t> left{{"test_cases", 1},       {"test_case_versions", 1},
                                            {"test_steps", 1},       {"test_case_preconditions", 2},
                                            {"test_case_labels", 1}, {"test_case_version_project_variants", 0}};
  EXPECT_EQ(counts(), left);
  EXPECT_EQ(world_.Count("todo_items", "reference_id = ?", {kept.Id}), 1);
  EXPECT_EQ(world_.Count("todo_items"), 1);
  EXPECT_EQ(world_.Count("comment", "test_id = ? AND is_case = 1", {login.Id}), 0);
  // Three comments were stored. The one on the case Login is gone; the one on Kept and the one on
  // the sequence remain.
  EXPECT_EQ(world_.Count("comment"), 2);
  // One protocol and one step result are left of two each, so the delete also reached the step
  // results below the protocol.
  EXPECT_EQ(world_.Count("test_case_protocols"), 1);
  EXPECT_EQ(world_.Count("test_case_step_protocols"), 1);
  EXPECT_EQ(world_.Count("test_sequence_version_test_cases"), 0);
}

}  // namespace
}  // namespace vrn::store
