// Creations and edits of cases and sequences on a real database file: a
// creation never writes over a stored test, an edit stores its rename and
// its new version together and only on the version it started from, also
// when two of them race.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failure/failure.h"
#include "store/cases.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::project::Label;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Sequence;
using domain::test::SequenceVersion;

// What a write did: nothing wrong, or the kind of its refusal.
enum class Outcome { Stored, NameTaken, Stale, Renamed, NotFound, Other };

// Turns a write into a value that a test can compare, so a refusal can be checked on the racing
// threads as well. There an exception that got out would end the whole process instead of failing
// one test.
Outcome outcomeOf(const std::function<void()>& write) {
  try {
    write();
    return Outcome::Stored;
  } catch (const std::exception& e) {
    if ((failure::KindOf(e) == failure::Kind::NameTaken)) return Outcome::NameTaken;
    if ((failure::KindOf(e) == failure::Kind::StaleVersion)) return Outcome::Stale;
    if ((failure::KindOf(e) == failure::Kind::RenamedMeanwhile)) return Outcome::Renamed;
    if ((failure::KindOf(e) == failure::Kind::NotFound)) return Outcome::NotFound;
    // No test wants this value, so an unforeseen failure shows up as a mismatch of outcomes and
    // the remaining rows and rounds still run.
    return Outcome::Other;
  }
}

const ProjectID kShop{ActorID("alice"), "Shop"};

CaseVersion caseVersion(int nr, const std::string& description) {
  CaseVersion v;
  v.VersionNr = nr;
  v.Description = description;
  // One step per version, with texts made from the description: "Login 1" gives "act Login 1" and
  // "see Login 1". Tests that change Description afterwards leave the step as it was.
  v.Steps = {{"act " + description, "see " + description, 1}};
  return v;
}

// A case whose versions are numbered n down to 1, described "<name> <nr>".
Case caseOf(const std::string& name, int n, std::vector<Label> labels = {}) {
  Case c;
  c.Name = name;
  c.Project = kShop;
  c.Labels = std::move(labels);
  // Counts down because the newest version stands in front: with "Login" and 2 the list is "Login
  // 2", "Login 1", the order in which storedVersions is compared as well.
  for (int nr = n; nr >= 1; --nr) c.TestCaseVersions.push_back(caseVersion(nr, name + " " + std::to_string(nr)));
  return c;
}

// The case with one more version in front, described as given.
Case withNewVersion(Case c, const std::string& description) {
  // The new number is the old count plus one, so a case with versions 2 and 1 gets a 3 in front.
  // The case is taken by value: the caller's stays as it was read, and the copy keeps its Id.
  c.TestCaseVersions.insert(c.TestCaseVersions.begin(),
                            caseVersion(static_cast<int>(c.TestCaseVersions.size()) + 1, description));
  return c;
}

SequenceVersion sequenceVersion(int nr, const std::string& description, std::vector<Case> cases) {
  SequenceVersion v;
  v.VersionNr = nr;
  v.Description = description;
  v.Cases = std::move(cases);
  return v;
}

TestID caseID(const std::string& name) { return TestID(kShop, name, true); }

// The descriptions of the stored case's versions, newest first; none when
// there is no such case.
std::optional<std::vector<std::string>> storedVersions(const CasesSQL& cases, const std::string& name) {
  const auto c = cases.Get(caseID(name));
  if (!c) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : c->TestCaseVersions) out.push_back(v.Description);
  return out;
}

// googletest builds a new fixture for each test, so the row counts in the tests start from what
// SetUp inserts: one project and two labels, without cases or sequences.
class TestWrites : public testing::Test {
 protected:
  void SetUp() override {
    // The names must match kShop, since the tests address the project by owner and name. The two
    // labels are the ones that competing creations carry, to show whose labels were stored.
    const int64_t shop = world_.Project(world_.User("alice"), "Shop");
    world_.Label(shop, "ui");
    world_.Label(shop, "db");
  }

  // Declared first because the members below are built from its engine; being destroyed in reverse
  // order, they are also gone before the database is.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
};

TEST_F(TestWrites, ACreationNeverWritesOverAStoredCase) {
  Case login = caseOf("Login", 1, {{"ui", "", ""}});
  ASSERT_EQ(outcomeOf([&] { cases_.Create(login); }), Outcome::Stored);
  // Create writes the row ID into the case it was given; the refused creation below must leave it
  // at 0.
  EXPECT_GT(login.Id, 0);

  // Same name, but another label and description, so that anything the refused creation left
  // behind can be told from the first case.
  Case again = caseOf("Login", 1, {{"db", "", ""}});
  again.TestCaseVersions.front().Description = "the second one";
  EXPECT_EQ(outcomeOf([&] { cases_.Create(again); }), Outcome::NameTaken);
  EXPECT_EQ(again.Id, 0);
  const auto stored = cases_.Get(caseID("Login"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->TestCaseVersions.front().Description, "Login 1");
  ASSERT_EQ(stored->Labels.size(), 1u);
  EXPECT_EQ(stored->Labels.front().Name, "ui");
  // Counting the rows also finds leftovers that Get would not show, such as a version or step
  // stored before the refusal.
  EXPECT_EQ(world_.Count("test_cases"), 1);
  EXPECT_EQ(world_.Count("test_case_versions"), 1);
  EXPECT_EQ(world_.Count("test_steps"), 1);
}

TEST_F(TestWrites, TheDatabaseKeepsOneTestOfANamePerProject) {
  Case login = caseOf("Login", 1);
  // Needed for login.ProjectID, which caseOf does not set and the plain inserts below pass as
  // project_id.
  cases_.Create(login);
  for (const char* table : {"test_cases", "test_sequences"}) {
    SCOPED_TRACE(table);
    const std::string insert = std::string("INSERT INTO ") + table + " (project_id, name) VALUES (?, 'Twice')";
    // Plain SQL goes past the checks of the stores, so what refuses the second insert is the
    // schema itself. The first one must succeed, or Exec would throw here and fail the test.
    db_.Engine().Exec(insert, {login.ProjectID});
    EXPECT_NE(FailureText([&] { db_.Engine().Exec(insert, {login.ProjectID}); }), "");
  }
}

// Each row sets up a fresh case with versions 2 and 1, may change it behind the edit's back, saves
// the edit, and then compares both the outcome and what is stored under every name listed. A name
// mapped to nullopt must not exist, which shows that a refused edit did not store its rename
// without its version.
TEST_F(TestWrites, AnEditStoresItsRenameAndVersionOnlyFromTheNewestVersion) {
  struct Row {
    std::string what;
    std::string from;      // the case the edit is of
    int basedOn;           // the version it started from
    std::string newName;
    bool newVersion;
    Outcome want;
    std::map<std::string, std::optional<std::vector<std::string>>> stored;  // after the edit
    // What became of the case after the edit read it: "renamed", "deleted",
    // "replaced" (deleted, and another case took its name); "unread": the
    // edit is of a record not read from the store.
    std::string meanwhile = "";
  };
  // What a refused edit must leave untouched; the next list is the same with the edit's version in
  // front.
  const std::vector<std::string> login = {"Login 2", "Login 1"};
  const std::vector<std::string> edited = {"edited", "Login 2", "Login 1"};
  int round = 0;
  for (const Row& row : std::vector<Row>{
           {"a new version", "Login", 2, "Login", true, Outcome::Stored, {{"Login", edited}}},
           {"a rename alone", "Login", 2, "Sign in", false, Outcome::Stored,
            {{"Login", std::nullopt}, {"Sign in", login}}},
           {"a rename with a new version", "Login", 2, "Sign in", true, Outcome::Stored,
            {{"Login", std::nullopt}, {"Sign in", edited}}},
           {"started from an older version", "Login", 1, "Sign in", true, Outcome::Stale,
            {{"Login", login}, {"Sign in", std::nullopt}}},
           {"renamed to a taken name", "Login", 2, "Logout", true, Outcome::NameTaken,
            {{"Login", login}, {"Logout", std::vector<std::string>{"Logout 1"}}}},
           {"of a case that is gone", "Gone", 2, "Gone", true, Outcome::NotFound, {{"Login", login}}, "unread"},
           {"of a case renamed meanwhile", "Login", 2, "Sign in", true, Outcome::Renamed,
            {{"Login", std::nullopt}, {"Sign in", std::nullopt}, {"Moved", login}}, "renamed"},
           {"of a case deleted meanwhile", "Login", 2, "Sign in", true, Outcome::NotFound,
            {{"Login", std::nullopt}, {"Sign in", std::nullopt}}, "deleted"},
           {"of a case deleted meanwhile whose name another case took", "Login", 2, "Login", true, Outcome::NotFound,
            {{"Login", std::vector<std::string>{"Login 1"}}}, "replaced"},
       }) {
    SCOPED_TRACE(row.what);
    // Each row on cases of its own: "Login 3", "Logout 3", ...
    const std::string n = " " + std::to_string(++round);
    // Adds the round to a name, so "Login" in the third row is stored as "Login 3". The rows can
    // then use plain names though they all share one database.
    auto named = [&](const std::string& name) { return name + n; };
    Case c = caseOf(named("Login"), 2);
    // caseOf would put the suffix into the descriptions too, giving "Login 3 2" in the third
    // round, while the rows expect "Login 2".
    for (auto& v : c.TestCaseVersions) v.Description = "Login " + std::to_string(v.VersionNr);
    cases_.Create(c);
    Case logout = caseOf(named("Logout"), 1);
    logout.TestCaseVersions.front().Description = "Logout 1";
    cases_.Create(logout);

    // These changes go through the store while c is not read again, so the edit made from c below
    // is one that began before them.
    if (row.meanwhile == "renamed") cases_.Rename(c.ID(), caseID(named("Moved")));
    if (row.meanwhile == "deleted" || row.meanwhile == "replaced") cases_.Delete(c);
    if (row.meanwhile == "replaced") {
      // The newcomer has the name the edit asks for but is another record. The row wants NotFound
      // and the newcomer's single version unchanged, so an edit must not be matched by name alone.
      Case other = caseOf(named("Login"), 1);
      other.TestCaseVersions.front().Description = "Login 1";
      cases_.Create(other);
    }
    // The edit is a copy of c and so carries the Id of the record it was read from. That is how a
    // renamed case (Renamed) can be told from a deleted one (NotFound), though the old name is
    // missing in both.
    Case edit = row.newVersion ? withNewVersion(c, "edited") : c;
    edit.Name = named(row.newName);
    // An Id of 0 is that of a case that was never stored, so there is no record that could have
    // been renamed or deleted.
    if (row.meanwhile == "unread") edit.Id = 0;
    EXPECT_EQ(outcomeOf([&] { cases_.SaveEdit(caseID(named(row.from)), row.basedOn, edit); }), row.want);
    for (const auto& [name, want] : row.stored) EXPECT_EQ(storedVersions(cases_, named(name)), want) << name;
  }
}

TEST_F(TestWrites, OfTwoCreationsOfOneNameOneWinsWhole) {
  constexpr int kThreads = 2;
  // The order in which the threads get to write is left to chance, so the race is run ten times,
  // each under a new name.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "Race " + std::to_string(round);
    // Each thread writes only its own element and the test reads them after the joins, so no lock
    // is needed.
    std::vector<Outcome> outcomes(kThreads);
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        Case c = caseOf(name, 1, {{i == 0 ? "ui" : "db", "", ""}});
        c.TestCaseVersions.front().Description = "by " + std::to_string(i);
        // Both threads spin until the count reaches 2, so the creations start close together and
        // not one after the other as the threads come up.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        outcomes[i] = outcomeOf([&] { cases_.Create(c); });
      });
    }
    for (auto& t : threads) t.join();
    // If neither creation was stored this picks 1 and the next check fails; if both were, it picks
    // 0 and the check of the other one fails.
    const int winner = outcomes[0] == Outcome::Stored ? 0 : 1;
    EXPECT_EQ(outcomes[winner], Outcome::Stored);
    EXPECT_EQ(outcomes[1 - winner], Outcome::NameTaken);
    const auto stored = cases_.Get(caseID(name));
    ASSERT_TRUE(stored);
    // Description and label must come from the same thread. With winner 0 they are "by 0" and
    // "ui"; a mix would mean that the loser wrote part of its case.
    EXPECT_EQ(stored->TestCaseVersions.front().Description, "by " + std::to_string(winner));
    ASSERT_EQ(stored->Labels.size(), 1u);
    EXPECT_EQ(stored->Labels.front().Name, winner == 0 ? "ui" : "db");
  }
}

TEST_F(TestWrites, OfTwoEditsOfOneVersionOneWinsTheOtherIsRefused) {
  for (const bool isCase : {true, false}) {
    SCOPED_TRACE(isCase ? "case" : "sequence");
    const std::string name = isCase ? "Edited case" : "Edited sequence";
    // Created in both passes: it is what is edited in the first, and in the second it is the
    // content of the edited sequence, which has the same name.
    Case base = caseOf(name, 1);
    cases_.Create(base);
    Sequence seq;
    seq.Name = name;
    seq.Project = kShop;
    seq.SequenceVersions.push_back(sequenceVersion(1, "first", {base}));
    sequences_.Create(seq);

    std::vector<Outcome> outcomes(2);
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        const std::string description = "edit " + std::to_string(i);
        // Both edits are built from the same base, so each offers its own version 2.
        Case c = withNewVersion(base, description);
        Sequence s = seq;
        s.SequenceVersions.insert(s.SequenceVersions.begin(),
                                  sequenceVersion(2, description, {base}));
        ++ready;
        while (ready < 2) std::this_thread::yield();
        outcomes[i] = outcomeOf([&] {
          if (isCase) {
            // Both claim to start from version 1. Once the first is stored the newest is 2, so the
            // second must come back as Stale and not be put on top.
            cases_.SaveEdit(base.ID(), 1, c);
          } else {
            sequences_.SaveEdit(seq.ID(), 1, s);
          }
        });
      });
    }
    for (auto& t : threads) t.join();
    const int winner = outcomes[0] == Outcome::Stored ? 0 : 1;
    EXPECT_EQ(outcomes[winner], Outcome::Stored);
    EXPECT_EQ(outcomes[1 - winner], Outcome::Stale);
    std::string newest;
    std::size_t count = 0;
    if (isCase) {
      const auto stored = cases_.Get(base.ID());
      ASSERT_TRUE(stored);
      newest = stored->TestCaseVersions.front().Description;
      count = stored->TestCaseVersions.size();
    } else {
      const auto stored = sequences_.Get(seq.ID());
      ASSERT_TRUE(stored);
      newest = stored->SequenceVersions.front().Description;
      count = stored->SequenceVersions.size();
    }
    // The first version and the winner's: 3 would mean that both edits were stored, 1 that neither
    // was.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(newest, "edit " + std::to_string(winner));
  }
}

TEST_F(TestWrites, ASequenceCreationAndEditRefuseAsForCases) {
  Case login = caseOf("Login", 1);
  cases_.Create(login);
  Sequence checkout;
  checkout.Name = "Checkout";
  checkout.Project = kShop;
  checkout.SequenceVersions.push_back(sequenceVersion(1, "", {login}));
  ASSERT_EQ(outcomeOf([&] { sequences_.Create(checkout); }), Outcome::Stored);
  Sequence again = checkout;
  EXPECT_EQ(outcomeOf([&] { sequences_.Create(again); }), Outcome::NameTaken);

  Sequence other = checkout;
  other.Name = "Other";
  // A sequence version without cases can be stored as well.
  other.SequenceVersions.front().Cases.clear();
  ASSERT_EQ(outcomeOf([&] { sequences_.Create(other); }), Outcome::Stored);
  Sequence renamed = checkout;
  renamed.Name = "Other";
  // This edit has no new version, only a name that is taken. The same record is then saved again
  // under a free name, so a refusal must not spoil it for another try.
  EXPECT_EQ(outcomeOf([&] { sequences_.SaveEdit(checkout.ID(), 1, renamed); }), Outcome::NameTaken);
  renamed.Name = "Buying";
  EXPECT_EQ(outcomeOf([&] { sequences_.SaveEdit(checkout.ID(), 1, renamed); }), Outcome::Stored);
  EXPECT_FALSE(sequences_.Get(checkout.ID()));
  EXPECT_TRUE(sequences_.Get(renamed.ID()));
  // "Other" and "Buying" with one version each: the rename changed the row of "Checkout" in place,
  // and the refused writes added nothing.
  EXPECT_EQ(world_.Count("test_sequences"), 2);
  EXPECT_EQ(world_.Count("test_sequence_versions"), 2);
}

}  // namespace
}  // namespace vrn::store
