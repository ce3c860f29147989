// Each store of the route table meets every interface it is passed as:
// what one interface writes, the others read back from the database.

#include "web/routing/store_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "failure/failure.h"
#include "platform/securecookie/securecookie.h"
#include "store/test_database.h"
#include "web/handler/execution/execution.h"
#include "web/handler/store_interfaces.h"
#include "web/handler/usersession/usersession.h"
#include "web/middleware/filter_interfaces.h"
#include "web/sessions/sessions.h"

namespace vrn::web::routing {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;
using domain::user::User;

// Keeps the order of the items, so a comparison with the result checks how a list is sorted as
// well as what it holds.
template <class T>
std::vector<std::string> names(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.Name);
  return out;
}

domain::user::PasswordUser account(const std::string& name) {
  domain::user::PasswordUser u;
  // Assigning through the base reference fills just the User part of the account; the password
  // belongs to PasswordUser and is set on its own below.
  static_cast<User&>(u) = domain::user::New("The " + name, name, name + "@example.org", false);
  u.Password = "pw of " + name;
  return u;
}

// alice and bob, the group team; alice owns the public Shop and the private
// Vault, where bob is a tester.
class RouteStores : public testing::Test {
 protected:
  // The accounts are stored first, since the projects below name alice as their owner and bob as a
  // member.
  void SetUp() override {
    for (const char* name : {"alice", "bob"}) stores_.users->Add(account(name));
    stores_.groups->Add(domain::group::NewGroup("team", "the team", domain::visibility::Public, {}));
    auto shop = domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public);
    shop.EditVersions()["v1"] = {"v1", {{"linux"}}};
    // The one label of Shop at the start. Projects renames it, and ProjectWritesAndTheirFailures
    // tries to give it a name that is taken.
    shop.EditLabels() = {{"slow", "", "red"}};
    projects().Add(shop);
    // Differs from Shop in visibility and in having a member, so that the lists by visibility, by
    // owner and by member give different answers in the Projects test.
    auto vault = domain::project::NewProject("Vault", ActorID("alice"), "", domain::visibility::Private);
    vault.AddMember(ActorID("bob"), domain::project::RoleName("Tester"));
    projects().Add(vault);
  }

  // Hands the store out as the interface a handler sees, so that SetUp already tests adding
  // projects through it.
  const handler::ProjectAdder& projects() const { return *stores_.projects; }
  // Reads the stored user back. The optional is dereferenced unchecked, so the name must be one
  // that SetUp has added.
  User user(const std::string& name) const { return *stores_.users->Get(ActorID(name)); }

  // Only builds the case: it has version 1 with a single step and is not stored until the test
  // adds it. No Id is set here.
  static Case newCase(const std::string& name) {
    Case c;
    c.Name = name;
    c.Project = kShop;
    auto& v = c.TestCaseVersions.emplace_back();
    v.VersionNr = 1;
    v.Steps = {{"act", "expect", 1}};
    return c;
  }
  // Takes the case Login from the database and puts it into version 1 of the sequence. The caller
  // must have stored Login before, because the result of Get is dereferenced unchecked.
  Sequence newSequence(const std::string& name) const {
    Sequence s;
    s.Name = name;
    s.Project = kShop;
    auto& v = s.SequenceVersions.emplace_back();
    v.VersionNr = 1;
    v.Cases = {*stores_.cases->Get(TestID(kShop, "Login", true))};
    return s;
  }

  // Static, since newCase is a static function and uses it without a fixture object.
  inline static const ProjectID kShop{ActorID("alice"), "Shop"};
  // Must stay declared ahead of stores_: members are initialised in the order of declaration, and
  // stores_ asks this one for its engine. Destruction runs the other way round, so the database
  // goes last.
  store::TestDatabase db_;
  Stores stores_ = NewStores(db_.Engine(), "data");
};

// The kind of the failure op throws; Internal when it throws none.
failure::Kind kindThrownBy(const std::function<void()>& op) {
  // Only exceptions derived from std::exception are turned into a kind. Anything else leaves this
  // function and fails the test by itself.
  try {
    op();
  } catch (const std::exception& e) {
    return failure::KindOf(e);
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still be
  // returned.
  ADD_FAILURE() << "no failure";
  return failure::Kind::Internal;
}

// Each cast to an interface is itself part of the test: it compiles only while the store derives
// from that interface. The calls then show that all of them reach the same rows.
TEST_F(RouteStores, Users) {
  const auto& users = *stores_.users;
  EXPECT_EQ(names(static_cast<const handler::UserLister&>(users).List()), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(static_cast<const middleware::UserRetriever&>(users).Get(ActorID("bob"))->Email, "bob@example.org");
  // carol is never added. A missing user is an empty optional here, not an exception.
  EXPECT_EQ(static_cast<const sessions::userDAO&>(users).Get(ActorID("carol")), std::nullopt);
  EXPECT_EQ(static_cast<const handler::UserValidator&>(users).Validate("alice", "pw of alice")->Name, "alice");
  const handler::usersession::Auth& auth = users;
  // The same check accepts the mail address in place of the name; the call above used the name.
  EXPECT_EQ(auth.Validate("bob@example.org", "pw of bob")->Name, "bob");
  // The user exists but the password is another user's. That also gives an empty optional, so the
  // caller sees no difference between a wrong password and an exception-free miss.
  EXPECT_EQ(auth.Validate("bob", "pw of alice"), std::nullopt);
}

// Groups are written through one interface and read through two others; the owners store then has
// to find both groups and users by the same kind of id.
TEST_F(RouteStores, GroupsAndOwners) {
  const auto& groups = *stores_.groups;
  static_cast<const handler::GroupAdder&>(groups).Add(
      domain::group::NewGroup("crew", "", domain::visibility::Public, {}));
  // crew was added after team but is expected first: the list is sorted by name, not by the time
  // of adding.
  EXPECT_EQ(names(static_cast<const handler::GroupLister&>(groups).List()), (std::vector<std::string>{"crew", "team"}));
  EXPECT_EQ(static_cast<const middleware::GroupRetriever&>(groups).Get(ActorID("team"))->Description, "the team");
  const domain::id::ActorExistenceChecker& owners = *stores_.owners;
  // crew is a group and bob is a user, and both count as existing actors; carol is neither.
  EXPECT_TRUE(owners.Exists(ActorID("crew")));
  EXPECT_TRUE(owners.Exists(ActorID("bob")));
  EXPECT_FALSE(owners.Exists(ActorID("carol")));
}

// Reads the two projects of SetUp through every list, then changes and deletes Shop through the
// narrower interfaces.
TEST_F(RouteStores, Projects) {
  const auto& p = *stores_.projects;
  const handler::ProjectLister& lister = p;
  const ActorID bob("bob");
  EXPECT_EQ(names(lister.ListAll()), (std::vector<std::string>{"Shop", "Vault"}));
  EXPECT_EQ(names(lister.ListPublic()), (std::vector<std::string>{"Shop"}));
  // SetUp makes one public and one private project, so the list of internal ones must be empty
  // rather than fall back to either.
  EXPECT_EQ(names(lister.ListInternal()), (std::vector<std::string>{}));
  EXPECT_EQ(names(lister.ListPrivate(ActorID("alice"))), (std::vector<std::string>{"Vault"}));
  EXPECT_EQ(names(lister.ListForOwner(ActorID("alice"))), (std::vector<std::string>{"Shop", "Vault"}));
  // Membership alone counts here: bob is a member of Vault and not of Shop, although Shop is
  // public.
  EXPECT_EQ(names(lister.ListForMember(bob)), (std::vector<std::string>{"Vault"}));
  // For an actor both reasons count: bob sees Shop because it is public and Vault because he is a
  // member.
  EXPECT_EQ(names(lister.ListForActor(bob)), (std::vector<std::string>{"Shop", "Vault"}));

  const middleware::ProjectStore& store = p;
  const domain::id::ProjectExistenceChecker& exists = p;
  auto shop = *store.Load(kShop, nullptr);
  const handler::ProjectLabelUpdater& labels = p;
  // The old label is taken from the loaded project, so it is the stored "slow". The check loads
  // the project anew instead of looking at the local copy.
  labels.RenameProjectLabel(shop, shop.Labels()[0], {"slower", "", "red"});
  EXPECT_EQ(store.Load(kShop, nullptr)->Labels()[0].Name, "slower");
  shop.Description = "changed";
  // Adding a project whose id exists already overwrites it: the new description is read back, and
  // the taken name is no failure.
  labels.Add(shop);
  EXPECT_EQ(store.Load(kShop, nullptr)->Description, "changed");

  // Deletion is asked of projectFiles and not of projects, since the project's files have to go
  // along with its rows.
  static_cast<const handler::ProjectDeleter&>(*stores_.projectFiles).Delete(kShop);
  EXPECT_FALSE(exists.Exists(kShop));
  // Vault has the same owner, so this shows that the deletion is bound to the project and not to
  // alice.
  EXPECT_TRUE(exists.Exists(ProjectID(ActorID("alice"), "Vault")));
}

// The narrow project writes, and the failures the handlers tell apart by
// type: what is gone, a name that is taken, and a change's own refusal,
// which comes back as it was thrown.
TEST_F(RouteStores, ProjectWritesAndTheirFailures) {
  const auto& p = *stores_.projects;
  const ProjectID vault(ActorID("alice"), "Vault");
  // Never stored. The writes below must fail on it with the kind NotFound instead of creating it
  // or doing nothing.
  const ProjectID gone(ActorID("alice"), "Gone");
  // The last argument is the image; nullopt passes none.
  static_cast<const handler::ProjectSettingsSaver&>(p).SaveSettings(vault, "kept", domain::visibility::Internal,
                                                                    std::nullopt);
  EXPECT_EQ(p.Get(vault)->Description, "kept");
  const handler::ProjectAccessUpdater& access = p;
  // SetUp made bob the only member, so clearing the map must leave the stored project with no user
  // members at all.
  access.UpdateAccess(vault, [](domain::project::Project& v) { v.EditUserMembers().clear(); });
  EXPECT_TRUE(p.Get(vault)->UserMembers().empty());

  // A type of the test's own, which no store can know. Catching exactly this type shows that the
  // exception was not wrapped or replaced on its way out.
  struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  EXPECT_THROW(access.UpdateAccess(vault, [](domain::project::Project&) { throw Refusal("no"); }), Refusal);
  // The change does nothing, so the failure can only come from looking up the project.
  EXPECT_EQ(kindThrownBy([&] { access.UpdateAccess(gone, [](domain::project::Project&) {}); }),
            failure::Kind::NotFound);
  EXPECT_EQ(kindThrownBy([&] {
              static_cast<const handler::ProjectSettingsSaver&>(p).SaveSettings(gone, "", domain::visibility::Public,
                                                                                std::nullopt);
            }),
            failure::Kind::NotFound);
  EXPECT_EQ(kindThrownBy([&] { static_cast<const handler::ProjectDeleter&>(*stores_.projectFiles).Delete(gone); }),
            failure::Kind::NotFound);

  // Stores a second label, so that Shop has "slow" and "fast" and the rename below runs into a
  // name in use.
  auto shop = *p.Get(kShop);
  shop.EditLabels().push_back({"fast", "", ""});
  p.Add(shop);
  const handler::ProjectLabelUpdater& labels = p;
  EXPECT_EQ(kindThrownBy([&] {
              labels.RenameProjectLabel(shop, {"slow", "", ""}, {"fast", "", ""});
            }),
            failure::Kind::NameTaken);
  // Here the old name is the trouble: no label is called "ghost". The kind differs from that of
  // the taken name above, so a handler can give each its own answer.
  EXPECT_EQ(kindThrownBy([&] {
              labels.RenameProjectLabel(shop, {"ghost", "", ""}, {"spirit", "", ""});
            }),
            failure::Kind::NotFound);
}

// Takes cases through adding, renaming and deleting. Both the adder and the updater can add, and
// both the updater and the deleter can delete, so each is used once for either.
TEST_F(RouteStores, Cases) {
  const auto& cases = *stores_.cases;
  Case login = newCase("Login");
  static_cast<const handler::TestCaseAdder&>(cases).Add(login);
  const TestID id(kShop, "Login", true);
  EXPECT_TRUE(static_cast<const domain::id::TestExistenceChecker&>(cases).Exists(id));
  EXPECT_EQ(static_cast<const middleware::TestCaseStore&>(cases).Get(id)->TestCaseVersions.size(), 1u);

  const handler::TestCaseUpdater& updater = cases;
  Case logout = newCase("Logout");
  updater.Add(logout);
  // Both ids are complete, with project and kind of test. Afterwards the list holds "Exit" and no
  // "Logout", so the case was moved and not copied.
  updater.Rename(TestID(kShop, "Logout", true), TestID(kShop, "Exit", true));
  EXPECT_EQ(names(static_cast<const handler::TestCaseLister&>(cases).List(kShop)),
            (std::vector<std::string>{"Exit", "Login"}));

  const handler::TestCaseGetter& getter = cases;
  // Deletion takes a whole case and not an id, so the stored one is read first. The optional may
  // be dereferenced because the list above has just shown the case.
  updater.Delete(*getter.Get(TestID(kShop, "Exit", true)));
  static_cast<const handler::TestCaseDeleter&>(cases).Delete(*getter.Get(id));
  EXPECT_EQ(names(cases.List(kShop)), (std::vector<std::string>{}));
}

// The same course as in Cases. Login is stored first because newSequence reads it from the
// database.
TEST_F(RouteStores, Sequences) {
  Case login = newCase("Login");
  stores_.cases->Add(login);
  const auto& sequences = *stores_.sequences;
  Sequence smoke = newSequence("Smoke");
  static_cast<const handler::TestSequenceAdder&>(sequences).Add(smoke);
  // The false marks the id as that of a sequence; ids of cases are built with true.
  const TestID id(kShop, "Smoke", false);
  EXPECT_TRUE(static_cast<const domain::id::TestExistenceChecker&>(sequences).Exists(id));
  EXPECT_EQ(static_cast<const middleware::TestSequenceStore&>(sequences).Get(id)->SequenceVersions.size(), 1u);

  const handler::TestSequenceUpdater& updater = sequences;
  Sequence nightly = newSequence("Nightly");
  updater.Add(nightly);
  // With "Nightly" renamed to "Daily", the list sorted by name starts with the renamed sequence,
  // ahead of "Smoke".
  updater.Rename(TestID(kShop, "Nightly", false), TestID(kShop, "Daily", false));
  EXPECT_EQ(names(static_cast<const handler::TestSequenceLister&>(sequences).List(kShop)),
            (std::vector<std::string>{"Daily", "Smoke"}));

  updater.Delete(*sequences.Get(TestID(kShop, "Daily", false)));
  static_cast<const handler::TestSequenceDeleter&>(sequences).Delete(*sequences.Get(id));
  EXPECT_EQ(names(sequences.List(kShop)), (std::vector<std::string>{}));
}

// Writes one case run and one sequence run, reads them through each interface, and then adds
// sequence runs that claim the case run.
TEST_F(RouteStores, Protocols) {
  Case login = newCase("Login");
  stores_.cases->Add(login);
  Sequence smoke = newSequence("Smoke");
  stores_.sequences->Add(smoke);
  const TestID caseID(kShop, "Login", true);
  const TestID sequenceID(kShop, "Smoke", false);
  // A store object apart from stores_.protocols, so that the reads below can only find what
  // reached the database.
  store::ProtocolsSQL writer(db_.Engine());
  CaseExecutionProtocol run;
  run.TestVersion = TestVersionID(caseID, 1);
  // The number is set by the test, and the lookups below ask for exactly this one.
  run.ProtocolNr = 7;
  // One step protocol for the single step that newCase gives the version.
  run.StepProtocols.resize(1);
  writer.AddCaseProtocol(run, login.TestCaseVersions[0]);
  SequenceExecutionProtocol sequenceRun;
  sequenceRun.TestVersion = TestVersionID(sequenceID, 1);
  sequenceRun.ProtocolNr = 3;
  writer.AddSequenceProtocol(sequenceRun, smoke.SequenceVersions[0]);

  const auto& p = *stores_.protocols;
  // A protocol's id is the tested version together with the run's number: here version 1 of Login
  // and run 7.
  const ProtocolID seven(TestVersionID(caseID, 1), 7);
  EXPECT_EQ(static_cast<const handler::CaseProtocolLister&>(p).GetCaseExecutionProtocol(seven).ProtocolNr, 7);
  EXPECT_EQ(static_cast<const domain::test::CaseProtocolGetter&>(p).GetCaseExecutionProtocol(seven).ProtocolNr, 7);
  EXPECT_EQ(p.GetTestVersionProtocols(TestVersionID(caseID, 1)), (std::vector<ProtocolID>{seven}));
  EXPECT_EQ(static_cast<const middleware::CaseProtocolStore&>(p).FindCaseExecutionProtocol(caseID, 7)->ProtocolNr, 7);
  // Run 8 does not exist. The Find functions answer that with an empty optional, where the Get
  // function of the same store throws a failure of the kind NotFound.
  EXPECT_FALSE(static_cast<const middleware::CaseProtocolStore&>(p).FindCaseExecutionProtocol(caseID, 8));
  EXPECT_EQ(p.GetCaseExecutionProtocolsForProject(kShop).size(), 1u);

  const ProtocolID three(TestVersionID(sequenceID, 1), 3);
  EXPECT_EQ(static_cast<const handler::SequenceProtocolLister&>(p).GetSequenceExecutionProtocol(three).ProtocolNr, 3);
  EXPECT_EQ(
      static_cast<const middleware::SequenceProtocolStore&>(p).FindSequenceExecutionProtocol(sequenceID, 3)->ProtocolNr,
      3);
  EXPECT_EQ(p.GetSequenceExecutionProtocolsForProject(kShop).size(), 1u);

  // A case run that another sequence run holds already is the handlers' conflict.
  const handler::execution::SequenceProtocolAdder& adder = p;
  // Lets the sequence run claim case run 7, which no sequence run holds so far.
  sequenceRun.CaseExecutionProtocols = {seven};
  EXPECT_TRUE(adder.AddSequenceRun(sequenceRun, smoke.Id, {login.Id}, "first"));
  // AddSequenceRun chooses the number itself and writes it back into the argument: run 3 is stored
  // already, so this one becomes 4.
  EXPECT_EQ(sequenceRun.ProtocolNr, 4);
  // The text given with the run finds its number again, so "first" leads to run 4.
  EXPECT_EQ(adder.SequenceRunNr(smoke.Id, "first"), 4);
  // Claims the same case run once more, under another text. Run 4 holds it by now, so the store
  // must refuse with the kind Tied.
  sequenceRun.CaseExecutionProtocols = {seven};
  EXPECT_EQ(kindThrownBy([&] { adder.AddSequenceRun(sequenceRun, smoke.Id, {login.Id}, "second"); }),
            failure::Kind::Tied);
  // Runs 3 and 4. The refused run has left nothing behind.
  EXPECT_EQ(p.GetSequenceExecutionProtocolsForProject(kShop).size(), 2u);
}

// Comments on a case and on a sequence go through overloads of the same functions, so every step
// is done for both kinds of test.
TEST_F(RouteStores, Comments) {
  Case login = newCase("Login");
  stores_.cases->Add(login);
  Sequence smoke = newSequence("Smoke");
  stores_.sequences->Add(smoke);
  const auto shop = *stores_.projects->Get(kShop);
  const User alice = user("alice");
  const auto& comments = *stores_.comments;
  const handler::CommentAdder& adder = comments;
  const handler::Comments& all = comments;

  domain::comment::Comment onCase;
  onCase.Text = "fails on linux";
  adder.InsertComment(onCase, login, alice, "");
  domain::comment::Comment onSequence;
  onSequence.Text = "too long";
  all.InsertComment(onSequence, smoke, alice, "");
  // The requester is a pointer and may be null: one call passes alice, the next passes nobody, and
  // both get the text.
  EXPECT_EQ(all.GetCommentsForTest(login, shop, &alice).at(0).Text, "fails on linux");
  EXPECT_EQ(all.GetCommentsForTest(smoke, shop, nullptr).at(0).Text, "too long");

  // Reads the comment by the Id that onCase holds after the insertion, changes the copy and writes
  // it back.
  auto stored = *all.GetComment(onCase.Id, shop);
  stored.Text = "fixed";
  all.UpdateComment(stored);
  EXPECT_EQ(all.GetComment(onCase.Id, shop)->Text, "fixed");

  // Each overload has to remove the comments of its own kind of test, so both lists are checked
  // only after both calls.
  all.DeleteCommentsForTest(login);
  all.DeleteCommentsForTest(smoke);
  EXPECT_TRUE(all.GetCommentsForTest(login, shop, nullptr).empty());
  EXPECT_TRUE(all.GetCommentsForTest(smoke, shop, nullptr).empty());
}

TEST_F(RouteStores, Tasks) {
  Case login = newCase("Login");
  stores_.cases->Add(login);
  const auto& tasks = *stores_.tasks;
  // The list belongs to bob, while alice is named in the item that is put on it.
  auto list = domain::task::NewList("bob");
  list.AddItem(ActorID("alice"), kShop, domain::task::Assignment, domain::task::Case, "Login", {});
  static_cast<const handler::TaskListAdder&>(tasks).Add(list);
  EXPECT_EQ(static_cast<const handler::TaskListGetter&>(tasks).Get("bob").Tasks.size(), 1u);
  // No assignee was stored with the case itself; bob is found because his list holds an item for
  // Login.
  EXPECT_EQ(names(static_cast<const handler::TaskAssigneeGetter&>(tasks).GetAssigneesForTest(
                TestID(kShop, "Login", true))),
            (std::vector<std::string>{"bob"}));
  // Changes the local list, which the store does not see until AddLists writes it. Reading Done
  // back as true shows that the stored item was updated.
  list.Tasks.at(0).Done = true;
  static_cast<const handler::TaskListAdder&>(tasks).AddLists({list});
  EXPECT_TRUE(tasks.Get("bob").Tasks.at(0).Done);
}

// A handler tells "not there" from other failures by the failure's kind;
// the store's text stays.
TEST_F(RouteStores, WhatIsNotStoredIsAFailureOfTheKindNotFound) {
  Case login = newCase("Login");
  stores_.cases->Add(login);
  // The sequence itself is never added, but building it needs the stored case Login.
  Sequence ghost = newSequence("Ghost");  // never stored
  Case gone = newCase("Gone");
  const TestID nope(kShop, "Nope", true);
  domain::comment::Comment lost;
  lost.Id = 99;
  lost.Text = "x";
  // Names a case and version that do exist, so the lookup can fail only for the run number 5.
  const ProtocolID missingProtocol(TestVersionID(TestID(kShop, "Login", true), 1), 5);
  // One table row: the name shown when it fails, the call that must throw, and a part of the
  // expected text.
  struct Row {
    std::string name;
    std::function<void()> op;
    std::string want;
  };
  for (const auto& c : std::vector<Row>{
           {"delete a case", [&] { static_cast<const handler::TestCaseDeleter&>(*stores_.cases).Delete(gone); },
            "no test case with name \"Gone\""},
           {"rename a case",
            [&] {
              static_cast<const handler::TestCaseUpdater&>(*stores_.cases).Rename(nope, TestID(kShop, "N", true));
            },
            "no test case with name \"Nope\""},
           {"delete a sequence",
            [&] { static_cast<const handler::TestSequenceUpdater&>(*stores_.sequences).Delete(ghost); },
            "no test sequence with name \"Ghost\""},
           {"update a comment", [&] { static_cast<const handler::Comments&>(*stores_.comments).UpdateComment(lost); },
            "no comment with the id 99"},
           {"a protocol by number",
            [&] {
              (void)static_cast<const handler::CaseProtocolLister&>(*stores_.protocols)
                  .GetCaseExecutionProtocol(missingProtocol);
            },
            "no protocol 5 of version 1 of the test case \"Login\""},
           {"the assignees of a case",
            [&] { (void)static_cast<const handler::TaskAssigneeGetter&>(*stores_.tasks).GetAssigneesForTest(nope); },
            "no test case with name \"Nope\""},
       }) {
    // Adds the row's name to every failure reported inside the loop body; without it the rows
    // could not be told apart.
    SCOPED_TRACE(c.name);
    try {
      // Only failure::Failure is caught below. An exception of another type leaves the loop and
      // fails the whole test.
      c.op();
      ADD_FAILURE() << "no failure";
    } catch (const failure::Failure& e) {
      EXPECT_EQ(e.kind(), failure::Kind::NotFound);
      // Searches for the text instead of comparing it whole, so the store may put words around it.
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
  }
}

// The lock a handler takes through its interface is the one every writer of
// the user's list waits for.
TEST_F(RouteStores, TaskListLockOfTheInterfaceHoldsOffOtherHolders) {
  const handler::TaskListAdder& adder = *stores_.tasks;
  // Held in an optional so that the lock can be given back in the middle of the test and not only
  // at its end.
  std::optional<domain::task::ListLock> held(adder.Lock("bob"));
  // Another thread and another store object over the same engine: the lock must hold between store
  // objects, not just within one.
  auto other = std::async(std::launch::async, [&] { const auto lock = store::TaskSQL(db_.Engine()).Lock("bob"); });
  // A timeout means that the other holder is still waiting after 50 ms. Had the lock not held it
  // off, the future would be expected to be ready by then.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Must come before the end of the test. A future from std::async waits for its thread when
  // destroyed, and other is destroyed before held, so a lock still held would block for ever.
  held.reset();
  // Only ends a broken run: a free lock is taken at once.
  EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// Inserts the settings, updates them with one more field set, and expects the message of the
// insertion to be there still.
TEST_F(RouteStores, SystemSettings) {
  const handler::SystemSettings& settings = *stores_.systemSettings;
  domain::system::SystemSettings s;
  s.GlobalMessage = "maintenance at noon";
  settings.InsertSystemSettings(s);
  s.IsRegistrationAllowed = true;
  settings.UpdateSystemSettings(s);
  const auto read = settings.GetSystemSettings();
  EXPECT_EQ(read.GlobalMessage, "maintenance at noon");
  EXPECT_TRUE(read.IsRegistrationAllowed);
}

// Signs alice in, sends her cookie back as a browser would, and then ends the session in both
// possible ways.
TEST_F(RouteStores, Sessions) {
  const auto store = std::make_shared<const sessions::Store>(
      platform::securecookie::Store(platform::securecookie::RandomKey(64), sessions::cookieAge), stores_.users,
      platform::timeutil::Time::Now());
  // Both references point to the one session store, so a session started through one interface
  // must be known to the other.
  const middleware::SessionHandler& handler = *store;
  const handler::usersession::Handler& signing = *store;

  platform::http::Request signIn("POST", "/signin");
  platform::http::Answer started;
  signing.StartFor(started, signIn, user("alice"));
  const std::string cookie = started.Finished().headers.Get("Set-Cookie").value_or("");
  // Set-Cookie carries attributes after the first semicolon, while a browser sends back only the
  // name and value. Cutting at that semicolon gives what the Cookie header would hold.
  platform::http::Request later("GET", "/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  EXPECT_EQ(handler.GetCurrent(later)->Name, "alice");
  EXPECT_EQ(signing.GetCurrent(later)->Name, "alice");

  // Ends the session by Expire in the first round and by EndFor in the second. Either answer must
  // carry a cookie that removes the old one.
  for (const bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "EndFor" : "Expire");
    platform::http::Answer expired;
    if (signOut) {
      signing.EndFor(expired, later, user("alice"));
    } else {
      handler.Expire(expired);
    }
    const std::string gone = expired.Finished().headers.Get("Set-Cookie").value_or("");
    // The cookie must have the name of the session cookie, or the browser would keep the old one
    // beside it.
    EXPECT_TRUE(gone.starts_with(store->CookieName() + "=")) << gone;
    // Max-Age=0 makes the browser drop the cookie at once.
    EXPECT_NE(gone.find("Max-Age=0"), std::string::npos) << gone;
  }
}

}  // namespace
}  // namespace vrn::web::routing
