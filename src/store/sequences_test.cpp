/*
 * Checks SequencesSQL against a test database: what a save writes and reads back, how listed cases
 * follow later changes, what a failure leaves behind, and what labels, renames and deletion touch.
 * SetUp stores two cases, and the helpers build sequences from them with values derived from the
 * version number. Several tests take counts() before a call and compare it afterwards, so a stray
 * row in one of a sequence's tables shows up even when the sequence still reads well.
 */
#include "store/sequences.h"

#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"
#include "platform/jsonform/jsonform.h"
#include "store/cases.h"
#include "store/errors.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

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
using domain::test::Sequence;
using domain::test::SequenceVersion;
using platform::timeutil::Time;

// alice owns Shop with the label ui, the SUT version v1 (linux, mac) and the
// cases A (30 minutes, linux and mac) and B (45 minutes, linux); bob owns a
// Shop of his own.
class SequencesTest : public testing::Test {
 protected:
  // Both owners have a project called Shop, so a look-up that ignored the owner could find the
  // wrong one. The cases are added last, after the SUT version and variants that they name.
  void SetUp() override {
    alice_ = world_.User("alice");
    shop_ = world_.Project(alice_, "Shop");
    world_.Label(shop_, "ui", "the surface", "blue");
    world_.SUTVersion(shop_, "v1", {"linux", "mac"});
    world_.Project(world_.User("bob"), "Shop");
    a_ = addCase("A", 30, {"linux", "mac"});
    b_ = addCase("B", 45, {"linux"});
  }

  // Returns the case as Add left it, with its ids filled in; the tests read Id and ProjectID from
  // a_ later.
  Case addCase(const std::string& name, int minutes, const std::vector<std::string>& variants) {
    Case c;
    c.Name = name;
    c.Project = kShop;
    c.TestCaseVersions.push_back(caseVersion(1, minutes, variants));
    cases_.Add(c);
    return c;
  }
  static CaseVersion caseVersion(int nr, int minutes, const std::vector<std::string>& variants) {
    CaseVersion v;
    v.VersionNr = nr;
    // Durations count nanoseconds, 60'000'000'000 to the minute: 30 minutes are 1'800'000'000'000,
    // too many for 32 bits.
    v.Duration = Duration(int64_t{minutes} * 60'000'000'000);
    Version sut{"v1", {}};
    for (const auto& name : variants) sut.Variants.push_back(Variant{name});
    v.Versions["v1"] = sut;
    v.Steps = {{"act", "see", 1}};
    return v;
  }
  // The texts, the date and the minor flag follow from nr, so versions that were swapped on the
  // way would not compare equal: 2 is minor, 1 is not. The preconditions start with id 0 and get
  // their row ids on saving.
  static SequenceVersion version(int nr, std::vector<Case> cases) {
    SequenceVersion v;
    v.VersionNr = nr;
    v.Message = "change " + std::to_string(nr);
    v.IsMinor = nr % 2 == 0;
    v.Description = "description " + std::to_string(nr);
    v.CreationDate = Time::FromUnix(1'700'000'000 + nr);
    v.Preconditions = {Precondition{0, 0, "stock filled " + std::to_string(nr)}, Precondition{0, 0, "cart empty"}};
    v.Cases = std::move(cases);
    return v;
  }
  // A sequence whose versions are numbered n down to 1, each listing `cases`.
  static Sequence sequenceOf(const std::string& name, int n, const std::vector<Case>& cases,
                             const ProjectID& project = kShop) {
    Sequence s;
    s.Name = name;
    s.Project = project;
    // Newest first is the order the store needs, since it takes the new versions from the front.
    // With versions 2 and 1 stored, a list of 3, 2, 1 adds index 0 alone. For n = 0 the sequence
    // has no versions.
    for (int nr = n; nr >= 1; --nr) s.SequenceVersions.push_back(version(nr, cases));
    return s;
  }
  static TestID idOf(const std::string& name, const ProjectID& project = kShop) { return TestID(project, name, false); }
  static std::vector<std::string> names(const std::vector<Case>& cases) {
    std::vector<std::string> out;
    for (const auto& c : cases) out.push_back(c.Name);
    return out;
  }
  // The row counts of the sequence tables, by table name. Rows of cases, protocols, comments and
  // tasks are not in it, so a test that cares about those counts them itself.
  std::map<std::string, int64_t> counts() {
    std::map<std::string, int64_t> out;
    for (const char* t : {"test_sequences", "test_sequence_versions", "test_sequence_preconditions",
                          "test_sequence_labels", "test_sequence_version_test_cases"}) {
      out[t] = world_.Count(t);
    }
    return out;
  }

  static inline const ProjectID kShop{ActorID("alice"), "Shop"};
  // db_ must stay the first of these members: the others are built from its engine, and as members
  // are destroyed in reverse order, the engine outlives the stores that point to it.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
  int64_t alice_ = 0, shop_ = 0;
  Case a_, b_;
};

TEST_F(SequencesTest, ASavedSequenceReadsBackWithItsOrderedCases) {
  Sequence s;
  s.Name = "Smoke";
  s.Project = kShop;
  // Labels are matched by name. ui is given without its text and colour and comes back with those
  // of the project; ghost is no label of the project and drops out.
  s.Labels = {Label{"ui", "", ""}, Label{"ghost", "", ""}};
  s.SequenceVersions = {version(2, {a_, b_, a_}), version(1, {b_})};
  sequences_.Add(s);
  EXPECT_GT(s.Id, 0);
  EXPECT_EQ(s.ProjectId, shop_);
  // Version 2 has the places 0, 1 and 2, and version 1 has place 0, which makes 4. Were places
  // counted from 1, the third place of version 2 would fall outside the list and only 3 would
  // match.
  EXPECT_EQ(world_.Count("test_sequence_version_test_cases", "case_index IN (0, 1, 2)", {}), 4);

  const auto got = sequences_.Get(idOf("Smoke"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Id, s.Id);
  EXPECT_EQ(got->ProjectId, a_.ProjectID);
  EXPECT_EQ(got->Project, kShop);
  EXPECT_EQ(got->Labels, (std::vector<Label>{{"ui", "the surface", "blue"}}));
  ASSERT_EQ(got->SequenceVersions.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const SequenceVersion& v = got->SequenceVersions[i];
    const SequenceVersion& want = s.SequenceVersions[i];
    SCOPED_TRACE(want.VersionNr);
    EXPECT_EQ(v.VersionNr, want.VersionNr);
    EXPECT_EQ(v.Message, want.Message);
    EXPECT_EQ(v.IsMinor, want.IsMinor);
    EXPECT_EQ(v.Description, want.Description);
    EXPECT_EQ(v.CreationDate, want.CreationDate);
    EXPECT_EQ(v.Preconditions, want.Preconditions);  // row ids written back on saving
    EXPECT_GT(v.Preconditions[0].Id, 0);
    EXPECT_EQ(v.Testsequence, idOf("Smoke"));
  }
  const SequenceVersion& newest = got->SequenceVersions[0];
  EXPECT_EQ(names(newest.Cases), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(newest.Cases[1].TestCaseVersions.size(), 1u);  // whole cases
  EXPECT_EQ(newest.Cases[1].Project, kShop);
  // 30 + 45 + 30 minutes, on what every case supports.
  EXPECT_EQ(newest.SequenceInfo.DurationHours, 1);
  EXPECT_EQ(newest.SequenceInfo.DurationMin, 45);
  // A runs on linux and mac, B on linux alone, so linux is what remains under v1.
  EXPECT_EQ(newest.SequenceInfo.Versions, (domain::test::SUTVersions{{"v1", Version{"v1", {Variant{"linux"}}}}}));
  EXPECT_EQ(names(got->SequenceVersions[1].Cases), (std::vector<std::string>{"B"}));
}

TEST_F(SequencesTest, ListedCasesFollowRenamesAndNewVersionsAndStay) {
  Sequence s = sequenceOf("Smoke", 1, {a_, b_});
  sequences_.Add(s);

  // From here on only the cases change. The sequence is not saved again, so what Get shows
  // differently must come from reading the cases afresh.
  cases_.Rename(TestID(kShop, "A", true), TestID(kShop, "Alpha", true));
  Case b = *cases_.Get(TestID(kShop, "B", true));
  b.TestCaseVersions.insert(b.TestCaseVersions.begin(), caseVersion(2, 60, {"linux"}));
  cases_.Add(b);
  auto got = sequences_.Get(idOf("Smoke"));
  ASSERT_EQ(names(got->SequenceVersions[0].Cases), (std::vector<std::string>{"Alpha", "B"}));
  EXPECT_EQ(got->SequenceVersions[0].Cases[1].TestCaseVersions.front().VersionNr, 2);
  // Alpha's 30 minutes and the 60 of B's new version make 90, which is 1 hour and 30 minutes. With
  // B's old 45 it would be 1 hour and 15.
  EXPECT_EQ(got->SequenceVersions[0].SequenceInfo.DurationHours, 1);
  EXPECT_EQ(got->SequenceVersions[0].SequenceInfo.DurationMin, 30);

  // A listed case cannot be deleted, so the stored version keeps its list.
  EXPECT_THROW(cases_.Delete(*cases_.Get(TestID(kShop, "Alpha", true))), CombinedError);
  got = sequences_.Get(idOf("Smoke"));
  EXPECT_EQ(names(got->SequenceVersions[0].Cases), (std::vector<std::string>{"Alpha", "B"}));
  EXPECT_EQ(got->SequenceVersions[0].SequenceInfo.DurationMin, 30);
}

TEST_F(SequencesTest, AFailedSaveStoresNothing) {
  Sequence stored = sequenceOf("Smoke", 2, {a_});
  stored.Labels = {Label{"ui", "", ""}};
  sequences_.Add(stored);
  // The copy keeps A's row id and changes only the name. A save that went by the id would succeed,
  // so the failure shows that the name decides.
  Case unknown = a_;
  unknown.Name = "Nope";
  // Bob's Shop exists but has no case A, so this fails on the case and not on the project,
  // although the copy still carries the row id of alice's A.
  Case ofOtherOwner = a_;
  ofOtherOwner.Project = ProjectID(ActorID("bob"), "Shop");
  Sequence storedNumber = sequenceOf("Smoke", 3, {a_});
  // The numbers are now 2, 2, 1. Two versions are stored, so only the front one counts as new, and
  // its number clashes with the stored 2.
  storedNumber.SequenceVersions[0].VersionNr = 2;
  struct Failure {
    const char* what;
    Sequence s;
    std::string message;
  };
  // The entries are bound without const because Add takes a sequence it can write to.
  for (auto& [what, s, message] : std::vector<Failure>{
           {"a case that is not stored", sequenceOf("Smoke", 3, {a_, unknown}), "no test case with name \"Nope\""},
           {"a case of a project that lacks it", sequenceOf("Smoke", 3, {ofOtherOwner}),
            "no test case with name \"A\""},
           {"a new sequence with a case that is not stored", sequenceOf("Regression", 1, {unknown}),
            "no test case with name \"Nope\""},
           {"fewer versions than stored", sequenceOf("Smoke", 1, {a_}), "has 2 stored versions, more than the 1 given"},
           {"a version number that is stored", storedNumber, "UNIQUE constraint failed"},
           {"an unknown project", sequenceOf("Smoke", 3, {a_}, ProjectID(ActorID("alice"), "Mall")),
            "no project with name \"Mall\""},
       }) {
    SCOPED_TRACE(what);
    // Add replaces the label links, so with an empty list a save that was only partly undone would
    // lose the link to ui. The label count in the loop and the check after it would both show
    // that.
    s.Labels = {};
    const auto before = counts();
    const std::string err = FailureText([&] { sequences_.Add(s); });
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(counts(), before);
  }
  EXPECT_EQ(sequences_.Get(idOf("Smoke"))->Labels.size(), 1u);
}

TEST_F(SequencesTest, ASequenceWithoutVersionsIsFoundAndListed) {
  for (const char* name : {"smoke", "Zeta", "Beta"}) {
    Sequence s = sequenceOf(name, 1, {a_});
    sequences_.Add(s);
  }
  Sequence draft = sequenceOf("Draft", 0, {});
  sequences_.Add(draft);
  // Bob's sequence must not turn up in the list of alice's project of the same name.
  Sequence other = sequenceOf("Other", 0, {}, ProjectID(ActorID("bob"), "Shop"));
  sequences_.Add(other);

  const auto got = sequences_.Get(idOf("Draft"));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->SequenceVersions.empty());
  EXPECT_EQ(sequences_.Get(idOf("Nope")), std::nullopt);
  EXPECT_TRUE(sequences_.Exists(idOf("Draft")));
  EXPECT_FALSE(sequences_.Exists(idOf("Nope")));
  std::vector<std::string> listed;
  for (const auto& s : sequences_.List(kShop)) listed.push_back(s.Name);
  // Upper-case letters come before lower-case ones in byte order, so smoke is last although it was
  // stored first. Draft is listed without any version.
  EXPECT_EQ(listed, (std::vector<std::string>{"Beta", "Draft", "Zeta", "smoke"}));
  // Four sequences are stored: the sizes read them one by one, with a shorter last batch (3 and
  // 1), in one batch that fits exactly, and with a limit above their number. Each way must give
  // what List gives.
  for (const std::size_t most : {1u, 3u, 4u, 100u}) {
    SCOPED_TRACE(most);
    EXPECT_EQ(platform::jsonform::Write(AllBatches(*sequences_.SequenceBatchesOf(kShop), most)),
              platform::jsonform::Write(sequences_.List(kShop)));
  }
  EXPECT_NE(FailureText([&] { sequences_.List(ProjectID(ActorID("alice"), "Mall")); }).find("no project with name"),
            std::string::npos);
  // The call both makes the batches and asks for the first one, so the test holds whichever of the
  // two steps reports the missing project.
  EXPECT_NE(FailureText([&] {
              sequences_.SequenceBatchesOf(ProjectID(ActorID("alice"), "Mall"))->Next(10, [](Sequence&) {});
            }).find("no project with name"),
            std::string::npos);
}

TEST_F(SequencesTest, SavingLabelsRelinksOnlyTheLabels) {
  Sequence s = sequenceOf("Smoke", 2, {a_, b_});
  sequences_.Add(s);
  const auto before = counts();

  // ui is named twice but may be linked only once, and ghost drops out. The sequence had no labels
  // before, so the label table grows by exactly one row and the other counts stay.
  sequences_.SaveLabels(idOf("Smoke"), {Label{"ghost", "", ""}, Label{"ui", "", ""}, Label{"ui", "", ""}});
  const auto got = sequences_.Get(idOf("Smoke"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Labels, (std::vector<Label>{{"ui", "the surface", "blue"}}));
  EXPECT_EQ(got->SequenceVersions.size(), 2u);
  auto want = before;
  want["test_sequence_labels"] += 1;
  EXPECT_EQ(counts(), want);

  try {
    sequences_.SaveLabels(idOf("Other"), {});
    ADD_FAILURE() << "saved";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
  }
  // The failed call carried an empty list, yet the link of Smoke is still there.
  EXPECT_EQ(world_.Count("test_sequence_labels"), 1);
}

TEST_F(SequencesTest, RenameStaysInItsProject) {
  Sequence s = sequenceOf("Smoke", 1, {a_});
  sequences_.Add(s);
  sequences_.Rename(idOf("Smoke"), idOf("Quick"));
  EXPECT_TRUE(sequences_.Get(idOf("Quick")));
  EXPECT_FALSE(sequences_.Exists(idOf("Smoke")));

  // The rename has freed the old name, so using it again as the source must fail, and the message
  // must give that name and not the new one.
  try {
    sequences_.Rename(idOf("Smoke"), idOf("Other"));
    ADD_FAILURE() << "renamed";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound));
    EXPECT_NE(std::string(e.what()).find("no test sequence with name \"Smoke\""), std::string::npos);
  }
  // The target differs only in its owner, which is enough to make it a move to another project.
  EXPECT_NE(FailureText([&] {
              sequences_.Rename(idOf("Quick"), idOf("Quick", ProjectID(ActorID("bob"), "Shop")));
            }).find("unsupported operation: test sequences currently can not be moved between projects"),
            std::string::npos);
  EXPECT_TRUE(sequences_.Exists(idOf("Quick")));
}

TEST_F(SequencesTest, DeleteRemovesEverythingOfTheSequenceItLooksUp) {
  auto& e = db_.Engine();
  Sequence smoke = sequenceOf("Smoke", 2, {a_, b_});
  smoke.Labels = {Label{"ui", "", ""}};
  // Add has to come before the SQL below, which uses the row ids it writes into smoke and its
  // preconditions.
  sequences_.Add(smoke);
  Sequence kept = sequenceOf("Kept", 1, {a_});
  sequences_.Add(kept);

  const int64_t list = e.Exec("INSERT INTO todo_lists (user_id) VALUES (?)", {alice_}).lastInsertID;
  const char* item =
      "INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
      "VALUES (?, ?, ?, ?, ?, ?)";
  // One task for each sequence and one for a case. reference_type tells them apart, 1 for a
  // sequence and 0 for a case, so a deletion by reference_id alone could take the case's task too.
  e.Exec(item, {0, list, alice_, shop_, smoke.Id, 1});
  e.Exec(item, {1, list, alice_, shop_, kept.Id, 1});
  e.Exec(item, {2, list, alice_, shop_, a_.Id, 0});  // a case with the same row id as a sequence may have
  // Comments are told apart by is_case. The third has the row id of smoke but belongs to a case,
  // so two of the three must outlast the deletion.
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 0, 'gone')", {smoke.Id});
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 0, 'kept')", {kept.Id});
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'on a case')", {smoke.Id});
  const int64_t run = e.Exec(
                           "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, "
                           "project_row_id, result) VALUES (1, ?, 2, ?, 'Pass')",
                           {smoke.Id, shop_})
                          .lastInsertID;
  // Refers to a precondition of version 2, the version this run was made on, so the deletion has
  // to clear a row that hangs on both the run and the sequence's precondition.
  e.Exec("INSERT INTO test_sequence_protocols_precondition_results (protocol_id, precondition_id) VALUES (?, ?)",
         {run, smoke.SequenceVersions[0].Preconditions[0].Id});
  // test_sequence takes the row id of the run, not that of the sequence. After the deletion it is
  // expected to be 0.
  e.Exec(
      "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, project_row_id, "
      "result) VALUES (1, ?, 1, ?, ?, 'Pass')",
      {a_.Id, run, shop_});

  const auto before = counts();
  Sequence missing = sequenceOf("Nope", 1, {});
  missing.Id = kept.Id;  // a record's id is never trusted
  try {
    sequences_.Delete(missing);
    ADD_FAILURE() << "deleted";
  } catch (const std::exception& err) {
    EXPECT_TRUE((failure::KindOf(err) == failure::Kind::NotFound));
    EXPECT_NE(std::string(err.what()).find("no test sequence with name \"Nope\""), std::string::npos);
  }
  EXPECT_EQ(counts(), before);

  Sequence record = smoke;
  // The record now has the name of Smoke and the id of Kept. If the id decided, Kept would be gone
  // and the checks below would fail.
  record.Id = kept.Id;
  sequences_.Delete(record);
  EXPECT_FALSE(sequences_.Exists(idOf("Smoke")));
  EXPECT_EQ(sequences_.Get(idOf("Kept"))->SequenceVersions.size(), 1u);
  // Before, there were 2 sequences with 3 versions, 6 preconditions, 1 label link and 2 * 2 + 1 =
  // 5 places. What is left is Kept's share: one version with two preconditions and one place.
  const std::map<std::string, int64_t> left{{"test_sequences", 1},
                                            {"test_sequence_versions", 1},
                                            {"test_sequence_preconditions", 2},
                                            {"test_sequence_labels", 0},
                                            {"test_sequence_version_test_cases", 1}};
  EXPECT_EQ(counts(), left);
  EXPECT_EQ(world_.Count("todo_items"), 2);
  EXPECT_EQ(world_.Count("todo_items", "reference_type = 1 AND reference_id = ?", {smoke.Id}), 0);
  EXPECT_EQ(world_.Count("comment"), 2);
  EXPECT_EQ(world_.Count("comment", "is_case = 0 AND test_id = ?", {smoke.Id}), 0);
  EXPECT_EQ(world_.Count("test_sequence_protocols"), 0);
  EXPECT_EQ(world_.Count("test_sequence_protocols_precondition_results"), 0);
  // The case protocol of the run stays, as a protocol of its case alone.
  EXPECT_EQ(world_.Count("test_case_protocols", "test_sequence = 0", {}), 1);
}

}  // namespace
}  // namespace vrn::store
