/*
 * Runs the protocol store against a database made for each test and checks what a save, a read and
 * a failed save leave behind. The fixture first stores cases and a sequence through their own
 * stores, since protocols are kept under stored tests; the helpers then build protocols in memory,
 * save them and compare what is read back. The protocol, case and sequence stores share one
 * engine, so a rename or delete through one is seen by the next protocol read. Raw SQL is used to
 * count rows and to cause damage. Several tests depend on the order in which their protocols are
 * stored, because that order decides row ids and breaks ties.
 */
#include "store/protocols.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "domain/test/error.h"
#include "failure/failure.h"
#include "store/cases.h"
#include "store/errors.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::duration::Duration;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::CaseVersion;
using domain::test::Precondition;
using domain::test::PreconditionResult;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;
using domain::test::StepExecutionProtocol;
using platform::timeutil::Time;

// alice owns Shop with the cases Login and Logout (versions 2 and 1, each
// with two preconditions of its own) and the sequence Smoke (version 1,
// listing both cases); bob owns Mall with a case Login.
class ProtocolsTest : public testing::Test {
 protected:
  // Builds in the order of dependence: a project needs its owner, and Smoke's version lists cases
  // that are read back from the store, so both must be stored before it. Smoke itself is read back
  // into smoke_ because the tests need the row id and the precondition as stored, which the local
  // s was not given here.
  void SetUp() override {
    shop_ = world_.Project(world_.User("alice"), "Shop");
    world_.Project(world_.User("bob"), "Mall");
    for (const char* name : {"Login", "Logout"}) addCase(kShop, name);
    addCase(kMall, "Login");
    Sequence s;
    s.Name = "Smoke";
    s.Project = kShop;
    auto& v = s.SequenceVersions.emplace_back();
    v.VersionNr = 1;
    v.Preconditions = {Precondition{0, 0, "stock filled"}};
    v.Cases = {*cases_.Get(caseID("Login")), *cases_.Get(caseID("Logout"))};
    sequences_.Add(s);
    smoke_ = *sequences_.Get(TestID(kShop, "Smoke", false));
  }

  // Stores a case with two versions whose preconditions start with id 0. The ids that protocols
  // must name are therefore found by reading the case back, which preconditions() does.
  void addCase(const ProjectID& project, const std::string& name) {
    Case c;
    c.Name = name;
    c.Project = project;
    // Versions go in newest first, so version 2 is at index 0 and version 1 at index 1. The index
    // sum in preconditions() depends on this order.
    for (int nr = 2; nr >= 1; --nr) {
      CaseVersion& v = c.TestCaseVersions.emplace_back();
      v.VersionNr = nr;
      v.Steps = {{"a", "b", 1}, {"c", "d", 2}, {"e", "f", 3}};
      v.Preconditions = {Precondition{0, 0, "pre " + std::to_string(nr)}, Precondition{0, 0, "other"}};
    }
    cases_.Add(c);
  }
  // The row id of the stored case of that name in Shop.
  int64_t rowOf(const std::string& name) { return cases_.Get(caseID(name))->Id; }
  static TestID caseID(const std::string& name, const ProjectID& project = kShop) {
    return TestID(project, name, true);
  }
  // The stored preconditions of a version of a case.
  std::vector<Precondition> preconditions(const std::string& name, int version) {
    const Case c = *cases_.Get(caseID(name));
    // With two versions, version 2 gives index 2 - 2 = 0 and version 1 gives 2 - 1 = 1. A version
    // of 0 or above the size would index outside the vector.
    return c.TestCaseVersions[c.TestCaseVersions.size() - static_cast<std::size_t>(version)].Preconditions;
  }
  // Builds a protocol without storing it. The case must be stored in Shop under this name at the
  // time of the call, since its precondition ids are looked up here; a test that renames or
  // deletes the case has to build the protocol first. Tests that save through AddCaseRun pass 0 as
  // the number and have it overwritten.
  CaseExecutionProtocol protocol(const std::string& name, int version, int nr) {
    CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(caseID(name), version);
    p.ProtocolNr = nr;
    p.SUTVersion = "v1";
    p.SUTVariant = "linux";
    // The time grows with the number: number 1 ran at 1'700'000'001 and number 6 five seconds
    // later. Unless a test sets its own date, newest first is therefore also highest number first.
    p.ExecutionDate = Time::FromUnix(1'700'000'000 + nr);
    p.UserName = "Alice A.";
    p.IsAnonymous = nr % 2 == 0;
    p.Result = domain::test::Fail;
    p.Comment = "broke at step 2";
    p.OtherNeededTime = Duration(5'000'000'000);
    // The steps differ in every field that could be mixed up, and the last one is not visited, so
    // both values of that flag make the trip through the database.
    p.StepProtocols = {StepExecutionProtocol{Duration(1'000'000'000), "fine", domain::test::Pass, "ok", true},
                       StepExecutionProtocol{Duration(2'000'000'000), "crash", domain::test::Fail, "", true},
                       StepExecutionProtocol{Duration(0), "", domain::test::NotAssessed, "", false}};
    // Answers each precondition of this very version, in stored order, with its stored id. A
    // protocol turned to another case or version must drop these results or the add refuses them.
    for (const auto& pre : preconditions(name, version)) p.PreconditionResults.push_back({pre, "given"});
    return p;
  }
  // Saves under the number given instead of having the store count on, and returns the protocol as
  // it was sent, not as it was read back. That makes it usable as the expected value in later
  // comparisons.
  CaseExecutionProtocol add(const std::string& name, int version, int nr) {
    CaseExecutionProtocol p = protocol(name, version, nr);
    protocols_.AddCaseProtocol(p, {});
    return p;
  }
  // Builds a run of Smoke's version 1 without storing it. The time is the same for all runs, so
  // among runs a newest first order is decided by the number alone. An empty case list is a valid
  // run that ties nothing.
  SequenceExecutionProtocol run(int nr, std::vector<ProtocolID> cases) {
    SequenceExecutionProtocol p;
    p.TestVersion = TestVersionID(smoke_.ID(), 1);
    p.ProtocolNr = nr;
    p.Result = domain::test::PartiallySuccessful;
    p.SUTVersion = "v1";
    p.SUTVariant = "mac";
    p.ExecutionDate = Time::FromUnix(1'800'000'000);
    p.UserName = "Alice A.";
    p.OtherNeededTime = Duration(7);
    p.PreconditionResults = {{smoke_.SequenceVersions[0].Preconditions[0], "checked"}};
    p.CaseExecutionProtocols = std::move(cases);
    return p;
  }
  // Compares field by field, so that a failure names the field that was lost or changed.
  static void expectSame(const CaseExecutionProtocol& got, const CaseExecutionProtocol& want) {
    EXPECT_EQ(got.TestVersion, want.TestVersion);
    EXPECT_EQ(got.ProtocolNr, want.ProtocolNr);
    EXPECT_EQ(got.SUTVersion, want.SUTVersion);
    EXPECT_EQ(got.SUTVariant, want.SUTVariant);
    EXPECT_EQ(got.ExecutionDate, want.ExecutionDate);
    EXPECT_EQ(got.UserName, want.UserName);
    EXPECT_EQ(got.IsAnonymous, want.IsAnonymous);
    EXPECT_EQ(got.PreconditionResults, want.PreconditionResults);
    EXPECT_EQ(got.StepProtocols, want.StepProtocols);
    EXPECT_EQ(got.Result, want.Result);
    EXPECT_EQ(got.Comment, want.Comment);
    EXPECT_EQ(got.OtherNeededTime, want.OtherNeededTime);
  }
  // Takes a picture of the protocol tables that a test compares before and after a save that must
  // fail. The protocols' own rows are not enough: steps and precondition results have tables of
  // their own, and rows left there would be orphans of a half undone save.
  std::map<std::string, int64_t> counts() {
    std::map<std::string, int64_t> out;
    for (const char* t : {"test_case_protocols", "test_case_step_protocols", "test_case_protocols_precondition_results",
                          "test_sequence_protocols", "test_sequence_protocols_precondition_results"}) {
      out[t] = world_.Count(t);
    }
    // Tying a case protocol changes an existing row and adds none, so it would not show in the row
    // counts. A nonzero test_sequence marks a tied row, 0 an untied one.
    out["tied"] = world_.Count("test_case_protocols", "test_sequence <> 0", {});
    return out;
  }

  static inline const ProjectID kShop{ActorID("alice"), "Shop"};
  static inline const ProjectID kMall{ActorID("bob"), "Mall"};
  // Must stay ahead of the members below it: they are built from its engine in declaration order
  // and destroyed in reverse, so the database outlives everything that uses it.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
  ProtocolsSQL protocols_{db_.Engine()};
  int64_t shop_ = 0;
  Sequence smoke_;
};

// Follows one protocol into its tables and back out, so that a field dropped on the way in and one
// dropped on the way out both show.
TEST_F(ProtocolsTest, ACaseProtocolIsStoredWholeAndReadBack) {
  const CaseExecutionProtocol p = add("Login", 2, 1);
  EXPECT_EQ(world_.Count("test_case_protocols", "test_sequence = 0 AND test_version = 2", {}), 1);
  // The database is new, so the first protocol stored has row id 1, and its three steps must point
  // at that row.
  EXPECT_EQ(world_.Count("test_case_step_protocols", "case_protocol = 1", {}), 3);
  EXPECT_EQ(world_.Count("test_case_protocols_precondition_results"), 2);

  const CaseExecutionProtocol got = protocols_.GetCaseExecutionProtocol(p.ID());
  expectSame(got, p);
  // The expected value above was itself read from the store, so the text is also held against the
  // literal that addCase wrote for version 2.
  EXPECT_EQ(got.PreconditionResults[0].Precondition.Content, "pre 2");

  // Any stored value but 0 reads as visited.
  db_.Engine().Exec("UPDATE test_case_step_protocols SET visited = 2");
  // The third step was stored as not visited and now holds 2 like the others, so it must read as
  // visited as well.
  for (const auto& s : protocols_.GetCaseExecutionProtocol(p.ID()).StepProtocols) EXPECT_TRUE(s.Visited);
}

// Each bad protocol must fail with its own message and leave the row counts as they were,
// including the rows of the protocol stored at the start. That first protocol is also what the
// taken number collides with.
TEST_F(ProtocolsTest, AFailedCaseProtocolAddStoresNothing) {
  add("Login", 2, 1);
  CaseExecutionProtocol otherVersion = protocol("Login", 2, 2);
  // The foreign precondition is appended after the valid ones. A save that wrote results one by
  // one would already have written two good ones when it meets the bad one, so unchanged counts
  // show that those are undone too.
  otherVersion.PreconditionResults.push_back({preconditions("Login", 1)[0], "given"});
  CaseExecutionProtocol otherCase = protocol("Login", 2, 2);
  otherCase.PreconditionResults.push_back({preconditions("Logout", 2)[0], "given"});
  CaseExecutionProtocol unknownPrecondition = protocol("Login", 2, 2);
  unknownPrecondition.PreconditionResults.push_back({Precondition{999, 0, "made up"}, "given"});
  CaseExecutionProtocol unknownCase = protocol("Login", 2, 2);
  unknownCase.TestVersion = TestVersionID(caseID("Nope"), 1);
  CaseExecutionProtocol unknownProject = protocol("Login", 2, 2);
  unknownProject.TestVersion = TestVersionID(caseID("Login", ProjectID(ActorID("alice"), "Gone")), 1);
  // Number 1 is held by a protocol of version 2, and this one ran version 1. It must still
  // collide, because numbers are unique across the versions of a case.
  CaseExecutionProtocol numberTaken = protocol("Login", 1, 1);
  for (const auto& [what, p, message] : std::vector<std::tuple<const char*, CaseExecutionProtocol, std::string>>{
           {"a precondition of another version", otherVersion, "is not one of version 2 of the test case \"Login\""},
           {"a precondition of another case", otherCase, "is not one of version 2 of the test case \"Login\""},
           {"a precondition that does not exist", unknownPrecondition, "precondition 999 is not one of version 2"},
           {"a case that is not stored", unknownCase, "no test case with name \"Nope\""},
           {"a project that does not exist", unknownProject, "no project with name \"Gone\""},
           {"a number the case has, in another version", numberTaken, "UNIQUE constraint failed"},
       }) {
    SCOPED_TRACE(what);
    const auto before = counts();
    // FailureText gives an empty string when nothing is thrown, so an add that wrongly succeeds
    // fails the search for the message below.
    const std::string err = FailureText([&] { protocols_.AddCaseProtocol(p, {}); });
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(counts(), before);
  }
}

// Four case protocols are stored and two are listed. The other two are chosen to be near misses:
// one has the same case and version but another number, the other has the same case name, version
// and number but lies in another project.
TEST_F(ProtocolsTest, ASequenceProtocolTiesExactlyTheCaseProtocolsItNames) {
  const auto login = add("Login", 2, 1);
  const auto logout = add("Logout", 2, 1);
  const auto alone = add("Login", 2, 2);
  CaseExecutionProtocol mall = protocol("Login", 2, 1);
  mall.TestVersion = TestVersionID(caseID("Login", kMall), 2);
  // The results were built from the preconditions of Shop's Login. Mall's Login has preconditions
  // of its own, so the add would refuse them.
  mall.PreconditionResults.clear();
  protocols_.AddCaseProtocol(mall, {});

  const SequenceExecutionProtocol p = run(1, {login.ID(), logout.ID()});
  EXPECT_FALSE(protocols_.BelongsToSequenceRun(login.ID()));
  protocols_.AddSequenceProtocol(p, {});
  EXPECT_EQ(world_.Count("test_case_protocols", "test_sequence <> 0", {}), 2);
  for (const auto& [c, tied] : std::vector<std::pair<CaseExecutionProtocol, bool>>{
           {login, true}, {logout, true}, {alone, false}, {mall, false}}) {
    SCOPED_TRACE(c.ID().DebugString());
    EXPECT_EQ(protocols_.BelongsToSequenceRun(c.ID()), tied);
  }
  // Number 1 of Login exists, but it ran version 2. Asking for it under version 1 must fail as not
  // stored instead of answering for the other version.
  const std::string missing =
      FailureText([&] { protocols_.BelongsToSequenceRun(ProtocolID(TestVersionID(caseID("Login"), 1), 1)); });
  EXPECT_NE(missing.find("no protocol 1 of version 1 of the test case \"Login\""), std::string::npos) << missing;

  const SequenceExecutionProtocol got = protocols_.GetSequenceExecutionProtocol(p.ID());
  EXPECT_EQ(got.TestVersion, p.TestVersion);
  EXPECT_EQ(got.ProtocolNr, 1);
  EXPECT_EQ(got.Result, domain::test::PartiallySuccessful);
  EXPECT_EQ(got.SUTVariant, "mac");
  EXPECT_EQ(got.ExecutionDate, p.ExecutionDate);
  EXPECT_EQ(got.OtherNeededTime, p.OtherNeededTime);
  // The case protocols come back as full ids, in the order the run listed them.
  EXPECT_EQ(got.CaseExecutionProtocols, (std::vector<ProtocolID>{login.ID(), logout.ID()}));
  ASSERT_EQ(got.PreconditionResults.size(), 1u);
  EXPECT_EQ(got.PreconditionResults[0].Precondition.Content, "stock filled");
  EXPECT_EQ(got.PreconditionResults[0].Result, "checked");
  EXPECT_EQ(protocols_.GetSequenceExecutionProtocols(smoke_.ID()).size(), 1u);

  // A case protocol of a run is one of its case's protocols too.
  std::vector<int> numbers;
  for (const auto& c : protocols_.GetCaseExecutionProtocols(caseID("Login"))) numbers.push_back(c.ProtocolNr);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(alone.ProtocolNr, 2);
}

// A sequence protocol keeps how many case protocols its run tied to it: one
// that lost some reads as not stored, never as a shorter run; one whose run
// had none stays whole. The numbering still counts it.
TEST_F(ProtocolsTest, ASequenceProtocolThatLostCaseProtocolsIsNotRead) {
  const auto login = add("Login", 2, 1);
  const auto logout = add("Logout", 2, 1);
  protocols_.AddSequenceProtocol(run(1, {login.ID(), logout.ID()}), {});
  protocols_.AddSequenceProtocol(run(2, {}), {});
  // The lowest id is run 1, which tied two case protocols. This stored count is what the number of
  // tied rows is later held against.
  EXPECT_EQ(db_.Engine().Query("SELECT case_protocol_count AS n FROM test_sequence_protocols ORDER BY id")[0].Int("n"),
            2);
  ASSERT_EQ(protocols_.GetSequenceExecutionProtocols(smoke_.ID()).size(), 2u);

  // Deletes behind the store's back, so the stored count of 2 stays while one tied row remains.
  // Going through the protocol store would not produce this state. The project id keeps the
  // statement to Shop's Logout.
  db_.Engine().Exec("DELETE FROM test_case_protocols WHERE test_case = (SELECT id FROM test_cases WHERE name = "
                    "'Logout' AND project_id = ?)",
                    {shop_});
  try {
    // This run is built just for its id; its empty case list plays no part in the lookup.
    protocols_.GetSequenceExecutionProtocol(run(1, {}).ID());
    ADD_FAILURE() << "read a sequence protocol that lost a case protocol";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
  }
  std::vector<int> numbers;
  for (const auto& p : protocols_.GetSequenceExecutionProtocols(smoke_.ID())) numbers.push_back(p.ProtocolNr);
  EXPECT_EQ(numbers, (std::vector<int>{2}));
  numbers.clear();
  for (const auto& p : protocols_.GetSequenceExecutionProtocolsForProject(kShop)) numbers.push_back(p.ProtocolNr);
  EXPECT_EQ(numbers, (std::vector<int>{2}));
  for (const auto& begin : std::vector<std::function<std::unique_ptr<ports::Batches<SequenceExecutionProtocol>>()>>{
           [&] { return protocols_.SequenceExecutionProtocolBatches(smoke_.ID()); },
           [&] { return protocols_.SequenceExecutionProtocolBatchesForProject(kShop); },
       }) {
    numbers.clear();
    // Both runs have the same time, so run 2 comes first and the damaged run 1 second. With a
    // batch size of one, the damaged run is alone at its place, and it must be skipped without
    // being handed out.
    for (const auto& p : AllBatches(*begin(), 1)) numbers.push_back(p.ProtocolNr);
    EXPECT_EQ(numbers, (std::vector<int>{2}));
  }
  // The id list does not leave the damaged run out: its number is still taken, and a later run
  // must not be given it again.
  EXPECT_EQ(protocols_.GetTestVersionProtocols(TestVersionID(smoke_.ID(), 1)).size(), 2u);
}

// A protocol is found by its test and number alone, whichever version it
// ran: the number is unique among the test's protocols. The same protocol
// as the whole read gives; a sequence run that lost case protocols is not
// found, as the lists leave it out.
TEST_F(ProtocolsTest, AProtocolIsFoundByItsTestAndNumber) {
  const auto first = add("Login", 1, 1);
  const auto second = add("Login", 2, 2);
  add("Logout", 2, 3);
  CaseExecutionProtocol mall = protocol("Login", 2, 4);
  mall.TestVersion = TestVersionID(caseID("Login", kMall), 2);
  mall.PreconditionResults.clear();
  protocols_.AddCaseProtocol(mall, {});
  // Must be the last case protocol stored in this test. The raw DELETE further down removes the
  // row with the highest id, and it has to hit exactly the one that run 2 tied.
  const auto logout = add("Logout", 2, 1);
  protocols_.AddSequenceProtocol(run(1, {}), {});
  protocols_.AddSequenceProtocol(run(2, {logout.ID()}), {});

  struct Row {
    std::string name;
    int nr;
    std::optional<CaseExecutionProtocol> want;
  };
  // Numbers 3 and 4 exist, but under another case and another project, so a lookup that ignored
  // either would find something here. Login's 1 and 2 ran different versions, and neither call
  // says which.
  for (const auto& [name, nr, want] : std::vector<Row>{
           {"Login", 1, first},
           {"Login", 2, second},
           {"Login", 3, std::nullopt},   // Logout's number
           {"Login", 4, std::nullopt},   // the number of bob's Login
           {"Login", 0, std::nullopt},
           {"Nope", 1, std::nullopt},
       }) {
    SCOPED_TRACE(name + " " + std::to_string(nr));
    const auto got = protocols_.FindCaseExecutionProtocol(caseID(name), nr);
    // Has to stop the test on a mismatch, because the next line reads through got whenever a
    // protocol is wanted.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) expectSame(*got, *want);
  }
  EXPECT_EQ(protocols_.FindSequenceExecutionProtocol(smoke_.ID(), 2)->CaseExecutionProtocols,
            (std::vector<ProtocolID>{logout.ID()}));
  // Run 1 tied no case protocols, so zero tied rows match its stored count of zero and it is
  // whole.
  EXPECT_EQ(protocols_.FindSequenceExecutionProtocol(smoke_.ID(), 1)->ProtocolNr, 1);
  EXPECT_FALSE(protocols_.FindSequenceExecutionProtocol(smoke_.ID(), 3));
  EXPECT_FALSE(protocols_.FindSequenceExecutionProtocol(TestID(kShop, "Nope", false), 1));

  // Takes Logout's protocol away from run 2, which then has none of the one it counted and must no
  // longer be found.
  db_.Engine().Exec("DELETE FROM test_case_protocols WHERE id = (SELECT max(id) FROM test_case_protocols)");
  EXPECT_FALSE(protocols_.FindSequenceExecutionProtocol(smoke_.ID(), 2));
  // A case that is not stored gives nullopt, but a project that is not stored is an error: the
  // project is looked up before the case.
  EXPECT_NE(FailureText([&] {
              protocols_.FindCaseExecutionProtocol(caseID("Login", ProjectID(ActorID("alice"), "Gone")), 1);
            }).find("no project with name \"Gone\""),
            std::string::npos);
}

// Only a case protocol that another run holds is the typed refusal, which
// callers answer as a conflict; each failure rolls the whole add back.
TEST_F(ProtocolsTest, AFailedSequenceProtocolAddTiesNothing) {
  const auto login = add("Login", 2, 1);
  const auto logout = add("Logout", 2, 1);
  const auto tied = add("Login", 2, 2);
  protocols_.AddSequenceProtocol(run(1, {tied.ID()}), {});
  // The number is right but the version is not, since Login's protocol 1 ran version 2.
  const ProtocolID otherVersion(TestVersionID(caseID("Login"), 1), 1);
  SequenceExecutionProtocol badPrecondition = run(2, {login.ID()});
  badPrecondition.PreconditionResults = {{preconditions("Login", 2)[0], "given"}};
  // Everything in this run is good except its number, which run 1 of the same sequence already
  // has.
  SequenceExecutionProtocol numberTaken = run(1, {login.ID()});
  struct Failure {
    const char* what;
    SequenceExecutionProtocol p;
    std::string message;
    // Tells the one failure of kind Tied from the rest. A protocol listed twice in the same run is
    // a plain failure, although it also concerns a tie.
    bool tiedElsewhere;
  };
  for (const auto& [what, p, message, tiedElsewhere] : std::vector<Failure>{
           {"a number no case protocol has", run(2, {login.ID(), ProtocolID(TestVersionID(caseID("Logout"), 2), 9)}),
            "no protocol 9 of version 2 of the test case \"Logout\"", false},
           {"the right number of another version", run(2, {otherVersion}),
            "no protocol 1 of version 1 of the test case \"Login\"", false},
           {"a case that is not stored", run(2, {login.ID(), ProtocolID(TestVersionID(caseID("Nope"), 1), 1)}),
            "no test case with name \"Nope\"", false},
           {"a protocol of another run", run(2, {login.ID(), tied.ID()}),
            "protocol 2 of the test case \"Login\" belongs to another sequence run", true},
           {"a protocol listed twice", run(2, {logout.ID(), login.ID(), logout.ID()}),
            "protocol 1 of the test case \"Logout\" is listed twice", false},
           {"a precondition of a case", badPrecondition, "is not one of version 1 of the test sequence \"Smoke\"",
            false},
           {"a number the sequence has", numberTaken, "UNIQUE constraint failed", false},
       }) {
    SCOPED_TRACE(what);
    const auto before = counts();
    // Catches by hand where other tests use FailureText, because the kind of the failure is
    // checked along with its text.
    try {
      protocols_.AddSequenceProtocol(p, {});
      ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      EXPECT_EQ((failure::KindOf(e) == failure::Kind::Tied), tiedElsewhere);
    }
    EXPECT_EQ(counts(), before);
  }
  // Login's protocol was listed by most of the failed runs above, so it has had many chances to be
  // left tied.
  EXPECT_FALSE(protocols_.BelongsToSequenceRun(login.ID()));
}

// Sets apart the kinds of nothing: a single protocol that is missing throws NotFound, a list for a
// missing test is empty, a list for a test in a missing project is an error, and a list for a
// missing project itself is empty.
TEST_F(ProtocolsTest, ReadsOfMissingProtocolsAndOfProjects) {
  const auto login = add("Login", 2, 1);
  add("Logout", 1, 1);
  CaseExecutionProtocol mall = protocol("Login", 2, 1);
  mall.TestVersion = TestVersionID(caseID("Login", kMall), 2);
  mall.PreconditionResults.clear();
  protocols_.AddCaseProtocol(mall, {});
  protocols_.AddSequenceProtocol(run(1, {login.ID()}), {});

  for (const auto& [what, read] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"a number no protocol has", [&] { protocols_.GetCaseExecutionProtocol(ProtocolID(login.TestVersion, 5)); }},
           {"a number of another version",
            [&] { protocols_.GetCaseExecutionProtocol(ProtocolID(TestVersionID(caseID("Login"), 1), 1)); }},
           {"a case that is not stored",
            [&] { protocols_.GetCaseExecutionProtocol(ProtocolID(TestVersionID(caseID("Nope"), 1), 1)); }},
           {"a sequence protocol number no protocol has",
            [&] { protocols_.GetSequenceExecutionProtocol(ProtocolID(TestVersionID(smoke_.ID(), 1), 2)); }},
       }) {
    SCOPED_TRACE(what);
    try {
      read();
      ADD_FAILURE() << "found";
    } catch (const std::exception& e) {
      EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
    }
  }
  EXPECT_TRUE(protocols_.GetCaseExecutionProtocols(caseID("Nope")).empty());
  EXPECT_TRUE(protocols_.GetSequenceExecutionProtocols(TestID(kShop, "Nope", false)).empty());
  EXPECT_NE(FailureText([&] {
              protocols_.GetCaseExecutionProtocols(caseID("Login", ProjectID(ActorID("alice"), "Gone")));
            }).find("no project with name \"Gone\""),
            std::string::npos);

  std::vector<std::string> names;
  // Shop's protocols come in the order stored. Mall's Login, stored after them, must not add a
  // third name.
  for (const auto& p : protocols_.GetCaseExecutionProtocolsForProject(kShop)) names.push_back(p.TestVersion.Test());
  EXPECT_EQ(names, (std::vector<std::string>{"Login", "Logout"}));
  EXPECT_EQ(protocols_.GetCaseExecutionProtocolsForProject(kMall).size(), 1u);
  EXPECT_EQ(protocols_.GetSequenceExecutionProtocolsForProject(kShop).size(), 1u);
  EXPECT_TRUE(protocols_.GetSequenceExecutionProtocolsForProject(kMall).empty());
  EXPECT_TRUE(protocols_.GetCaseExecutionProtocolsForProject(ProjectID(ActorID("alice"), "Gone")).empty());

  // Protocols follow their case through a rename.
  cases_.Rename(caseID("Login"), caseID("Sign in"));
  const auto renamed = protocols_.GetCaseExecutionProtocol(ProtocolID(TestVersionID(caseID("Sign in"), 2), 1));
  EXPECT_EQ(renamed.TestVersion.Test(), "Sign in");
  EXPECT_EQ(
      protocols_.GetSequenceExecutionProtocol(ProtocolID(TestVersionID(smoke_.ID(), 1), 1)).CaseExecutionProtocols,
      (std::vector<ProtocolID>{ProtocolID(TestVersionID(caseID("Sign in"), 2), 1)}));
}

// A project read has to hand out the steps and results of several protocols at once. The two cases
// are stored in turn, and the protocols have 3, 1, 0 and 2 steps, one of them without results, so
// rows given to a neighbour or shifted past an empty protocol would show.
TEST_F(ProtocolsTest, AProjectReadGivesEveryProtocolItsOwnStepsAndResults) {
  struct Stored {
    const char* name;
    int version, nr;
    std::size_t steps;
    bool results;
  };
  std::vector<CaseExecutionProtocol> stored;
  for (const auto& [name, version, nr, steps, results] : std::vector<Stored>{
           {"Login", 2, 1, 3, true},
           {"Logout", 1, 1, 1, false},
           {"Login", 2, 2, 0, true},
           {"Logout", 1, 2, 2, true},
       }) {
    CaseExecutionProtocol p = protocol(name, version, nr);
    p.StepProtocols.resize(steps);
    // Marks each step with its case and number. Otherwise the steps of different protocols would
    // be equal and a mix-up would pass unseen.
    for (auto& s : p.StepProtocols) s.ObservedBehavior += fmt::format(" in {} {}", name, nr);
    if (!results) p.PreconditionResults.clear();
    protocols_.AddCaseProtocol(p, {});
    stored.push_back(p);
  }
  const auto got = protocols_.GetCaseExecutionProtocolsForProject(kShop);
  ASSERT_EQ(got.size(), stored.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(got[i], stored[i]);
  }
}

// A stored result that cannot be read must fail each kind of read instead of being passed over or
// replaced with a default. The damage is done to one table at a time and then repaired, so that
// each failure can be traced to its own table.
TEST_F(ProtocolsTest, AResultTextThatIsNoResultFailsEveryRead) {
  const auto login = add("Login", 2, 1);
  const auto smoke = run(1, {login.ID()});
  protocols_.AddSequenceProtocol(smoke, {});
  using Read = std::function<void()>;
  const std::vector<Read> caseReads{
      [&] { protocols_.GetCaseExecutionProtocol(login.ID()); },
      [&] { protocols_.GetCaseExecutionProtocols(caseID("Login")); },
      [&] { protocols_.GetCaseExecutionProtocolsForProject(kShop); },
      [&] { AllBatches(*protocols_.CaseExecutionProtocolBatches(caseID("Login")), 10); },
      [&] { AllBatches(*protocols_.CaseExecutionProtocolBatchesForProject(kShop), 10); },
  };
  const std::vector<Read> sequenceReads{
      [&] { protocols_.GetSequenceExecutionProtocol(smoke.ID()); },
      [&] { protocols_.GetSequenceExecutionProtocols(smoke_.ID()); },
      [&] { protocols_.GetSequenceExecutionProtocolsForProject(kShop); },
      [&] { AllBatches(*protocols_.SequenceExecutionProtocolBatches(smoke_.ID()), 10); },
      [&] { AllBatches(*protocols_.SequenceExecutionProtocolBatchesForProject(kShop), 10); },
  };
  struct Damage {
    std::string table, text;
    // Refers to one of the two lists above, which must outlive the loop.
    const std::vector<Read>& reads;
  };
  for (const auto& [table, text, reads] : std::vector<Damage>{
           {"test_case_protocols", "Passed", caseReads},
           {"test_case_step_protocols", "", caseReads},
           {"test_sequence_protocols", "pass", sequenceReads},
       }) {
    SCOPED_TRACE(table);
    // Keeps a text that is known to be readable for the repair. For the step table it is the
    // result of one step.
    const std::string stored = db_.Engine().Query("SELECT result FROM " + table + " LIMIT 1")[0].Text("result");
    // Damages one row. For the steps this is one of three, and it must still fail the whole
    // protocol and every list that contains it.
    db_.Engine().Exec("UPDATE " + table + " SET result = ? WHERE id = (SELECT MIN(id) FROM " + table + ")", {text});
    for (const Read& read : reads) {
      const std::string err = FailureText(read);
      EXPECT_NE(err.find("Invalid string for result"), std::string::npos) << err;
    }
    // Writes the kept text to all rows of the table, so the steps may end up with equal results.
    // The check that follows asks whether the reads succeed again, not what they return.
    db_.Engine().Exec("UPDATE " + table + " SET result = ?", {stored});
    for (const Read& read : reads) EXPECT_EQ(FailureText(read), "");
  }
}

// The reads in batches give what the whole reads give, newest first, at
// any batch size: the later time first, then the higher number, then the
// one stored last. The protocols are more than two batches, stored in an
// order unlike their times, with many of one time (of one number in both
// cases, too) and some never executed.
TEST_F(ProtocolsTest, ReadsInBatchesGiveTheWholeReadsNewestFirst) {
  {
    // Mall's protocol has the latest time of all, so a project read in batches that let in other
    // projects would hand it out first.
    CaseExecutionProtocol mall = protocol("Login", 2, 1);
    mall.TestVersion = TestVersionID(caseID("Login", kMall), 2);
    mall.PreconditionResults.clear();
    mall.ExecutionDate = Time::FromUnix(1'900'000'000);
    protocols_.AddCaseProtocol(mall, {});
  }
  for (int i = 0; i < 1100; ++i) {
    const char* name = i % 3 == 0 ? "Logout" : "Login";
    // Gives each case numbers without gaps or repeats, as they are unique per case. Logout takes
    // every third i: 0, 3, 6 become 1, 2, 3. Login takes the rest: 1, 2, 4, 5 become 1, 2, 3, 4.
    // The 1100 protocols thus split into 367 of Logout and 733 of Login.
    CaseExecutionProtocol p = protocol(name, 1 + i % 2, i % 3 == 0 ? i / 3 + 1 : i - i / 3);
    // Spreads the protocols over 89 different seconds, about twelve to each, in an order unlike
    // the one they are stored in: i = 0, 1, 2 give the offsets 0, 87, 85. Eleven of them, at i =
    // 5, 106 and so on up to 1015, get the empty time.
    p.ExecutionDate = i % 101 == 5 ? Time() : Time::FromUnix(1'700'000'000 + (i * 7919) % 89);
    p.StepProtocols.resize(static_cast<std::size_t>(i % 4));
    for (auto& step : p.StepProtocols) step.ObservedBehavior = fmt::format("seen in run {}", i);
    if (i % 5 == 0) p.PreconditionResults.clear();
    protocols_.AddCaseProtocol(p, {});
  }
  // Works out the expected order from a whole read, which is in the order stored. Reversing puts
  // the one stored last in front, and the stable sort keeps that order where time and number are
  // equal, which can happen between the two cases of the project. A plain sort would leave such
  // pairs in no fixed order.
  const auto newestFirst = [](std::vector<CaseExecutionProtocol> ps) {
    std::reverse(ps.begin(), ps.end());
    std::stable_sort(ps.begin(), ps.end(), [](const auto& a, const auto& b) {
      if (a.ExecutionDate != b.ExecutionDate) return a.ExecutionDate > b.ExecutionDate;
      return a.ProtocolNr > b.ProtocolNr;
    });
    return ps;
  };
  using Begin = std::function<std::unique_ptr<ports::Batches<CaseExecutionProtocol>>()>;
  struct Read {
    const char* what;
    std::vector<CaseExecutionProtocol> want;
    Begin begin;
  };
  for (const auto& [what, want, begin] : std::vector<Read>{
           {"the project", newestFirst(protocols_.GetCaseExecutionProtocolsForProject(kShop)),
            [&] { return protocols_.CaseExecutionProtocolBatchesForProject(kShop); }},
           {"a case", newestFirst(protocols_.GetCaseExecutionProtocols(caseID("Logout"))),
            [&] { return protocols_.CaseExecutionProtocolBatches(caseID("Logout")); }},
       }) {
    SCOPED_TRACE(what);
    // The sizes run from a batch per protocol, where each step must find its place again among
    // equal times, to 5000, which is more than the 1100 stored and so takes them all at once.
    for (const std::size_t most : {1u, 3u, 256u, 5000u}) {
      SCOPED_TRACE(most);
      const auto batches = begin();
      const auto got = AllBatches(*batches, most);
      // Must stop the test when the sizes differ, since the loop below indexes both vectors by the
      // size of got.
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(got[i], want[i]);
      }
      // A reader that has reached its end stays there: another call returns false and hands out
      // nothing.
      EXPECT_FALSE(batches->Next(most, [](CaseExecutionProtocol&) { ADD_FAILURE() << "a protocol after the end"; }));
    }

    // A caller that fails ends the read with its own failure.
    const std::string failure = FailureText([&] {
      // Throws on the first protocol handed out, which is want[0] in the newest first order. Its
      // number in the message shows that the caller's own failure came through unchanged.
      begin()->Next(10, [&](CaseExecutionProtocol& p) {
        throw std::runtime_error(fmt::format("cannot write {}", p.ProtocolNr));
      });
    });
    EXPECT_NE(failure.find(fmt::format("cannot write {}", want[0].ProtocolNr)), std::string::npos) << failure;
  }
  EXPECT_EQ(protocols_.GetCaseExecutionProtocolsForProject(kShop).size(), 1100u);

  int calls = 0;
  // Takes its argument as auto& so that the same counter serves case and sequence protocols.
  const auto count = [&](auto&) { ++calls; };
  EXPECT_FALSE(protocols_.CaseExecutionProtocolBatches(caseID("Nope"))->Next(10, count));
  // Unlike the whole read of a test in a missing project, a read in batches for a missing project
  // does not fail; its first batch is simply empty.
  EXPECT_FALSE(protocols_.CaseExecutionProtocolBatchesForProject(ProjectID(ActorID("alice"), "Gone"))->Next(10, count));
  EXPECT_FALSE(protocols_.SequenceExecutionProtocolBatches(smoke_.ID())->Next(10, count));
  EXPECT_FALSE(protocols_.SequenceExecutionProtocolBatchesForProject(kMall)->Next(10, count));
  EXPECT_EQ(calls, 0);
}

// A list in batches takes in the protocols stored when its first batch was
// read: one stored later is not listed even where its time puts it after
// the place the read has reached, and the protocols of a test removed
// meanwhile are not listed once their batch comes; a test renamed
// meanwhile is named as it is when its batch is read.
TEST_F(ProtocolsTest, AListInBatchesTakesInTheProtocolsStoredWhenItBegan) {
  addCase(kShop, "Draft");
  for (int nr = 1; nr <= 6; ++nr) add(nr % 2 == 0 ? "Login" : "Draft", 2, nr);
  std::vector<std::string> seen;
  const auto batches = protocols_.CaseExecutionProtocolBatchesForProject(kShop);
  const auto note = [&](CaseExecutionProtocol& p) { seen.push_back(fmt::format("{} {}", p.TestVersion.Test(), p.ProtocolNr)); };
  EXPECT_TRUE(batches->Next(2, note));
  EXPECT_EQ(seen, (std::vector<std::string>{"Login 6", "Draft 5"}));

  CaseExecutionProtocol late = protocol("Login", 2, 7);
  // Older than all the others, so its place is at the very end, which the read has not reached
  // yet. It can be kept out by when it was stored, but not by its time.
  late.ExecutionDate = Time::FromUnix(1'600'000'000);
  protocols_.AddCaseProtocol(late, {});
  cases_.Delete(*cases_.Get(caseID("Draft")));
  cases_.Rename(caseID("Login"), caseID("Sign in"));
  // Goes on with another batch size than the first call. The place is kept by the last protocol
  // handed out, here Draft 5, and still holds although that protocol has been deleted by now.
  while (batches->Next(1, note)) {
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Login 6", "Draft 5", "Sign in 4", "Sign in 2"}));
}

TEST_F(ProtocolsTest, NumbersContinueFromTheStoredProtocolsOfTheTest) {
  add("Logout", 1, 1);
  add("Logout", 2, 2);
  add("Logout", 1, 3);
  // Leaves a gap below 7, so that a store that counted the runs instead of taking the highest
  // number would go on with 2 and not 8.
  protocols_.AddSequenceProtocol(run(7, {}), {});
  const TestVersionID tv(caseID("Logout"), 2);

  // The id asks for version 2, yet the protocols of version 1 are listed too, each under the
  // version it ran.
  EXPECT_EQ(protocols_.GetTestVersionProtocols(tv),
            (std::vector<ProtocolID>{ProtocolID(TestVersionID(caseID("Logout"), 1), 1),
                                     ProtocolID(TestVersionID(caseID("Logout"), 2), 2),
                                     ProtocolID(TestVersionID(caseID("Logout"), 1), 3)}));
  EXPECT_TRUE(protocols_.GetTestVersionProtocols(TestVersionID(caseID("Nope"), 1)).empty());
  // A run counts on from the highest stored number of its test, of any
  // version; the sequence of the project is a test of its own.
  CaseExecutionProtocol next = protocol("Logout", 2, 0);
  // Uses a store object made on the spot, which has seen none of the adds above: the next number
  // has to come from the database.
  EXPECT_TRUE(ProtocolsSQL(db_.Engine()).AddCaseRun(next, rowOf("Logout"), ""));
  EXPECT_EQ(next.ProtocolNr, 4);
  SequenceExecutionProtocol sequenceRun = run(0, {});
  EXPECT_TRUE(protocols_.AddSequenceRun(sequenceRun, smoke_.Id, {}, ""));
  EXPECT_EQ(sequenceRun.ProtocolNr, 8);
  CaseExecutionProtocol first = protocol("Login", 1, 0);
  EXPECT_TRUE(protocols_.AddCaseRun(first, rowOf("Login"), ""));
  EXPECT_EQ(first.ProtocolNr, 1);
  // Looks the protocol up by the number and name that the save wrote into next, which shows that
  // they are the ones stored.
  EXPECT_EQ(protocols_.GetCaseExecutionProtocol(next.ID()).Comment, "broke at step 2");
}

// A case keeps its numbering through renames, whichever name it had when
// its protocols were stored, and a case that takes a name that another case
// had starts from its own protocols. Each row has cases of its own.
TEST_F(ProtocolsTest, RunsCountOnFromTheProtocolsOfTheCasesRow) {
  struct Case {
    std::string name;
    std::function<void()> meanwhile;  // after protocols 1 and 2 of the row's case "<row>"
    std::string runs;                 // the case that runs next
    int want;
  };
  const auto rename = [&](const std::string& from, const std::string& to) {
    cases_.Rename(caseID(from), caseID(to));
  };
  const auto remove = [&](const std::string& name) { cases_.Delete(*cases_.Get(caseID(name))); };
  for (const auto& [name, meanwhile, runs, want] : std::vector<Case>{
           {"Kept", [] {}, "Kept", 3},
           {"Back",
            [&] {
              rename("Back", "Away");
              rename("Away", "Back");
            },
            "Back", 3},
           {"Renamed", [&] { rename("Renamed", "Moved"); }, "Moved", 3},
           {"Taker",
            [&] {
              addCase(kShop, "Taken");
              for (int nr = 1; nr <= 5; ++nr) add("Taken", 1, nr);
              remove("Taken");
              rename("Taker", "Taken");
            },
            "Taken", 3},
           {"Reborn",
            [&] {
              remove("Reborn");
              addCase(kShop, "Reborn");
            },
            "Reborn", 1},
       }) {
    SCOPED_TRACE(name);
    addCase(kShop, name);
    add(name, 1, 1);
    add(name, 2, 2);
    meanwhile();
    CaseExecutionProtocol p = protocol(runs, 1, 0);
    // The row is looked up after the changes, by the name the case has now. The save gets that row
    // and so cannot tell what the case was called before.
    ASSERT_TRUE(protocols_.AddCaseRun(p, rowOf(runs), ""));
    EXPECT_EQ(p.ProtocolNr, want);
    EXPECT_EQ(protocols_.GetCaseExecutionProtocol(p.ID()).TestVersion, TestVersionID(caseID(runs), 1));
  }
}

// A run's save names its tests by the rows they had when the run was made:
// the protocols land there, renamed since or not, named by the tests'
// names now; a row that is no test's any more stores nothing.
TEST_F(ProtocolsTest, RunsAreStoredOnTheRowsTheyWereMadeFor) {
  // Has to be built before the rename, because protocol() looks the case up by the name given.
  CaseExecutionProtocol p = protocol("Login", 2, 0);
  const int64_t login = rowOf("Login"), logout = rowOf("Logout");
  cases_.Rename(caseID("Login"), caseID("Sign in"));
  sequences_.Rename(smoke_.ID(), TestID(kShop, "Smoke test", false));
  ASSERT_TRUE(protocols_.AddCaseRun(p, login, ""));
  EXPECT_EQ(p.TestVersion, TestVersionID(caseID("Sign in"), 2));
  ASSERT_EQ(protocols_.GetCaseExecutionProtocols(caseID("Sign in")).size(), 1u);

  // The case run is listed by the name it was made under.
  SequenceExecutionProtocol seq = run(0, {ProtocolID(TestVersionID(caseID("Login"), 2), p.ProtocolNr)});
  ASSERT_TRUE(protocols_.AddSequenceRun(seq, smoke_.Id, {login}, "run-a"));
  EXPECT_EQ(seq.TestVersion, TestVersionID(TestID(kShop, "Smoke test", false), 1));
  const auto stored = protocols_.GetSequenceExecutionProtocols(TestID(kShop, "Smoke test", false));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].CaseExecutionProtocols, (std::vector<ProtocolID>{p.ID()}));
  EXPECT_EQ(protocols_.SequenceRunNr(smoke_.Id, "run-a"), seq.ProtocolNr);

  // A listed run of another case's row than its own ties nothing.
  SequenceExecutionProtocol wrong = run(0, {p.ID()});
  const auto before = counts();
  EXPECT_NE(FailureText([&] { protocols_.AddSequenceRun(wrong, smoke_.Id, {logout}, ""); }), "");
  EXPECT_EQ(counts(), before);

  addCase(kShop, "Spare");
  // Built while Spare still exists, as both the preconditions and the row id have to be read
  // before the case is deleted.
  CaseExecutionProtocol gone = protocol("Spare", 1, 0);
  const int64_t spare = rowOf("Spare");
  cases_.Delete(*cases_.Get(caseID("Spare")));
  try {
    protocols_.AddCaseRun(gone, spare, "");
    ADD_FAILURE() << "stored on a deleted case";
  } catch (const failure::Failure& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
    EXPECT_NE(std::string(e.what()).find("no test case with name \"Spare\""), std::string::npos) << e.what();
  }
  // The counts taken before the wrong sequence run still apply: adding and deleting Spare touched
  // no protocols.
  EXPECT_EQ(counts(), before);
}

// A save sent again for the same run (a double click, a retry) stores
// nothing and gives the protocol the first one stored; another run, a run
// without a name, and the same name on another test are stored anew.
TEST_F(ProtocolsTest, ARunIsStoredOnce) {
  CaseExecutionProtocol first = protocol("Login", 2, 0);
  ASSERT_TRUE(protocols_.AddCaseRun(first, rowOf("Login"), "run-a"));
  struct Case {
    std::string name, test, runID;
    bool stored;
    int nr;
  };
  for (const auto& [name, test, runID, stored, nr] : std::vector<Case>{
           {"the same run again", "Login", "run-a", false, 1},
           {"and once more", "Login", "run-a", false, 1},
           {"another run", "Login", "run-b", true, 2},
           {"no run named", "Login", "", true, 3},
           {"again no run named", "Login", "", true, 4},
           {"the same name on another case", "Logout", "run-a", true, 1},
       }) {
    SCOPED_TRACE(name);
    const auto before = counts();
    CaseExecutionProtocol again = protocol(test, 2, 0);
    // Makes the second save differ from the first, so the comment left in it afterwards tells
    // whether it was stored or replaced by the earlier protocol.
    again.Comment = "sent again";
    EXPECT_EQ(protocols_.AddCaseRun(again, rowOf(test), runID), stored);
    EXPECT_EQ(again.ProtocolNr, nr);
    EXPECT_EQ(again.Comment, stored ? "sent again" : "broke at step 2");  // the run as stored
    EXPECT_EQ(counts()["test_case_protocols"], before.at("test_case_protocols") + (stored ? 1 : 0));
    // Each protocol has three steps. A repeated save must not add steps to the protocol that is
    // already there either.
    EXPECT_EQ(counts()["test_case_step_protocols"], before.at("test_case_step_protocols") + (stored ? 3 : 0));
  }

  SequenceExecutionProtocol sequenceRun = run(0, {first.ID()});
  ASSERT_TRUE(protocols_.AddSequenceRun(sequenceRun, smoke_.Id, {rowOf("Login")}, "run-a"));
  EXPECT_EQ(protocols_.SequenceRunNr(smoke_.Id, "run-a"), sequenceRun.ProtocolNr);
  SequenceExecutionProtocol sentAgain = run(0, {first.ID()});
  EXPECT_FALSE(protocols_.AddSequenceRun(sentAgain, smoke_.Id, {rowOf("Login")}, "run-a"));  // its case run is tied already: no conflict
  EXPECT_EQ(sentAgain.ProtocolNr, sequenceRun.ProtocolNr);
  EXPECT_EQ(sentAgain.CaseExecutionProtocols, (std::vector<ProtocolID>{first.ID()}));
  EXPECT_EQ(world_.Count("test_sequence_protocols"), 1);
  EXPECT_EQ(protocols_.SequenceRunNr(smoke_.Id, "run-b"), std::nullopt);
  EXPECT_EQ(protocols_.SequenceRunNr(smoke_.Id, ""), std::nullopt);
  // The offset leads well past the few rows stored here, and a row that belongs to no sequence
  // gives nullopt, not a failure.
  EXPECT_EQ(protocols_.SequenceRunNr(smoke_.Id + 1000, "run-a"), std::nullopt);  // no sequence's row
}

// Saves at once, each on a connection of its own: runs of one case get one
// number each, with no gap, and the saves of one run store it once.
TEST_F(ProtocolsTest, SavesAtOnceAreNumberedOneByOne) {
  constexpr int kThreads = 8, kEach = 5;
  // Read once before the threads start and not changed afterwards, so the threads can share it
  // without a lock.
  const std::map<std::string, int64_t> rows{{"Login", rowOf("Login")}, {"Logout", rowOf("Logout")}};
  std::mutex mu;
  std::multiset<int> numbers;
  int storedOfOneRun = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const ProtocolsSQL protocols(db_.Engine());
      for (int i = 0; i < kEach; ++i) {
        // Mixes versions 1 and 2 across threads and rounds, so that saves competing for a number
        // are often of different versions and must still count in one series.
        CaseExecutionProtocol p = protocol("Login", 1 + (t + i) % 2, 0);
        // The name is made of thread and round and so is different each time; a repeated name
        // would be taken for the same run and not stored.
        protocols.AddCaseRun(p, rows.at(p.TestVersion.Test()), fmt::format("run-{}-{}", t, i));
        CaseExecutionProtocol same = protocol("Logout", 1, 0);
        const bool stored = protocols.AddCaseRun(same, rows.at("Logout"), "one run");
        // Taken after both saves, so it guards the shared results without making the saves wait
        // for each other.
        const std::lock_guard<std::mutex> lock(mu);
        numbers.insert(p.ProtocolNr);
        storedOfOneRun += stored ? 1 : 0;
      }
    });
  }
  // All threads must have ended before numbers and storedOfOneRun are read without the lock.
  for (auto& t : threads) t.join();
  std::multiset<int> want;
  for (int n = 1; n <= kThreads * kEach; ++n) want.insert(n);
  // As multisets, a number given twice and a number left out both make the two differ; a plain set
  // would hide the double.
  EXPECT_EQ(numbers, want);
  EXPECT_EQ(storedOfOneRun, 1);
  EXPECT_EQ(protocols_.GetCaseExecutionProtocols(caseID("Logout")).size(), 1u);
}

}  // namespace
}  // namespace vrn::store
