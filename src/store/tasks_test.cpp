#include "store/tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "failure/failure.h"
#include "store/cases.h"
#include "store/errors.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::task::Item;
using domain::task::List;
using platform::timeutil::Time;

// alice owns Shop with the case Login, the sequence Smoke (sharing Login's
// row id) and the SUT version v1; bob, carol, dave and erin are users, team
// a group.
class TasksTest : public testing::Test {
 protected:
  // The order matters: the project needs its owner's row id, and the SUT version, the case and the
  // sequence all need the project. The group team exists so that a name which is stored, but is no
  // user, can be tried as list owner and as author.
  void SetUp() override {
    shop_ = world_.Project(world_.User("alice"), "Shop");
    for (const char* name : {"bob", "carol", "dave", "erin"}) world_.User(name);
    world_.Group("team");
    world_.SUTVersion(shop_, "v1", {"linux"});
    domain::test::Case login;
    login.Name = "Login";
    login.Project = kShop;
    login.TestCaseVersions.emplace_back().VersionNr = 1;
    cases_.Add(login);
    domain::test::Sequence smoke;
    smoke.Name = "Smoke";
    smoke.Project = kShop;
    sequences_.Add(smoke);
    // Equal row ids in two tables make a read that forgets the reference type visible. Looking for
    // the open items on the case Login by row id alone would also find erin's item on Smoke.
    ASSERT_EQ(login.Id, smoke.Id);
  }

  // Both times carry the index, so that an item read back with another item's times is noticed:
  // index 2 gives the deadline 1'900'000'002 and the creation date 1'700'000'002.
  static Item item(int index, domain::task::ReferenceType type, const std::string& reference,
                   const std::string& author = "bob") {
    Item i;
    i.Index = index;
    i.Author = ActorID(author);
    i.ProjectID = kShop;
    i.Type = type == domain::task::SUTVersion ? domain::task::SUTVersionAssignment : domain::task::Assignment;
    i.Reference = {reference, type};
    i.Deadline = Time::FromUnix(1'900'000'000 + index);
    i.CreationDate = Time::FromUnix(1'700'000'000 + index);
    return i;
  }
  static List listOf(const std::string& user, std::vector<Item> items) { return List{user, std::move(items)}; }
  static std::vector<int> indexes(const List& l) {
    std::vector<int> out;
    for (const auto& i : l.Tasks) out.push_back(i.Index);
    return out;
  }
  // A snapshot of the whole table as text, one string a row in row id order. Comparing two
  // snapshots shows a change in any column as well as an added or lost row.
  std::vector<std::string> itemRows() {
    std::vector<std::string> out;
    for (const auto& r : db_.Engine().Query("SELECT * FROM todo_items ORDER BY id")) {
      std::string row;
      // The bar also follows the last column, so a value of 0 that has a column before it reads
      // "|0|" wherever it stands. The done flag is replaced by that pattern below.
      for (std::size_t i = 0; i < r.Size(); ++i) row += r.At(i).Text() + "|";
      out.push_back(row);
    }
    return out;
  }
  static std::vector<std::string> names(const std::vector<domain::user::User>& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u.Name);
    return out;
  }

  static inline const ProjectID kShop{ActorID("alice"), "Shop"};
  // Members are built in the order of their declaration, and world_ and the three stores take the
  // engine of db_, so db_ has to stay first.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  SequencesSQL sequences_{db_.Engine()};
  TaskSQL tasks_{db_.Engine()};
  int64_t shop_ = 0;
};

TEST_F(TasksTest, AListReadsBackWithItsNamesHighestIndexFirst) {
  // Reading a list that was never saved gives an empty one under the user's name and must not
  // store a list row as a side effect.
  EXPECT_EQ(indexes(tasks_.Get("alice")), std::vector<int>{});
  EXPECT_EQ(tasks_.Get("alice").Username, "alice");
  EXPECT_EQ(world_.Count("todo_lists"), 0);

  List l = listOf("alice", {item(0, domain::task::Case, "Login"), item(1, domain::task::Sequence, "Smoke", "carol"),
                            item(2, domain::task::SUTVersion, "v1")});
  tasks_.Add(l);
  EXPECT_EQ(world_.Count("todo_lists"), 1);
  const List got = tasks_.Get("alice");
  EXPECT_EQ(got.Username, "alice");
  ASSERT_EQ(indexes(got), (std::vector<int>{2, 1, 0}));
  for (std::size_t i = 0; i < 3; ++i) {
    const Item& g = got.Tasks[i];
    // The list was saved as 0, 1, 2 and comes back as 2, 1, 0, so position i is compared with 2 -
    // i: the first item read is the last one saved.
    const Item& want = l.Tasks[2 - i];
    SCOPED_TRACE(g.Index);
    EXPECT_EQ(g.Author, want.Author);
    EXPECT_EQ(g.ProjectID, kShop);
    EXPECT_EQ(g.ProjectImage, "static/img/placeholder.svg");
    EXPECT_EQ(g.Type, want.Type);
    EXPECT_EQ(g.Reference.ID, want.Reference.ID);
    EXPECT_EQ(g.Reference.Type, want.Reference.Type);
    EXPECT_EQ(g.Deadline, want.Deadline);
    EXPECT_EQ(g.CreationDate, want.CreationDate);
    EXPECT_FALSE(g.Done);
  }

  // A second save of a stored item writes its done flag and nothing else.
  const auto before = itemRows();
  // The copy is in read order and itemRows in row id order, but the middle one of three is at
  // position 1 in both, so again.Tasks[1] and want[1] are the same item, index 1.
  List again = got;
  again.Tasks[1].Done = true;
  again.Tasks[1].Author = ActorID("dave");
  again.Tasks[1].Reference.ID = "Login";
  tasks_.Add(again);
  auto want = before;
  // The flag is the last "|0|" of the row, which is why the search runs from the end. The new
  // author and reference set above are not expected in the row, since the item is already stored.
  want[1].replace(want[1].rfind("|0|"), 3, "|1|");
  EXPECT_EQ(itemRows(), want);
  EXPECT_TRUE(tasks_.Get("alice").Tasks[1].Done);
}

TEST_F(TasksTest, ASaveInsertsNewIndexesAndLeavesTheOthers) {
  tasks_.Add(listOf("alice", {item(1, domain::task::Case, "Login"), item(2, domain::task::Case, "Login"),
                              item(3, domain::task::Case, "Login")}));
  // Index 0 is matched by the stored index 0 alone, of which there is none.
  tasks_.Add(listOf("alice", {item(0, domain::task::Sequence, "Smoke")}));
  // The lowest index comes last in a list, so back() is the item with index 0.
  EXPECT_EQ(tasks_.Get("alice").Tasks.back().Reference.ID, "Smoke");
  const auto before = itemRows();

  Item two = item(2, domain::task::Case, "Login");
  two.Done = true;
  tasks_.Add(listOf("alice", {two, item(4, domain::task::SUTVersion, "v1")}));
  const List got = tasks_.Get("alice");
  EXPECT_EQ(indexes(got), (std::vector<int>{4, 3, 2, 1, 0}));
  const auto after = itemRows();
  ASSERT_EQ(after.size(), 5u);
  // Rows stand in the order they were stored: indexes 1, 2, 3, then 0, then 4. Positions 0, 2 and
  // 3 are therefore the items 1, 3 and 0, which the save did not name; position 1 is item 2 with
  // its new flag, and position 4 is the new item.
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(after[i], before[i]);
  // Here the positions are those of the list 4, 3, 2, 1, 0: Tasks[2] is the item 2 just marked
  // done, and Tasks[1] is item 3, still open.
  EXPECT_TRUE(got.Tasks[2].Done);
  EXPECT_FALSE(got.Tasks[1].Done);
}

TEST_F(TasksTest, AFailedSaveStoresNothing) {
  tasks_.Add(listOf("alice", {item(0, domain::task::Case, "Login")}));
  Item otherProject = item(1, domain::task::Case, "Login");
  otherProject.ProjectID = ProjectID(ActorID("alice"), "Gone");
  Item badType = item(1, domain::task::Case, "Login");
  // A value outside the three reference types, to reach the failure that names its id. The cast is
  // needed because item() is called with a valid type.
  badType.Reference.Type = static_cast<domain::task::ReferenceType>(7);
  struct Failure {
    const char* what;
    List list;
    std::string message;
  };
  for (const auto& [what, list, message] : std::vector<Failure>{
           {"an unknown user", listOf("zoe", {}), "no user with name \"zoe\""},
           {"a group", listOf("team", {}), "no user with name \"team\""},
           {"an unknown author", listOf("alice", {item(1, domain::task::Case, "Login", "zoe")}),
            "no user with name \"zoe\""},
           {"a group as author", listOf("alice", {item(1, domain::task::Case, "Login", "team")}),
            "no user with name \"team\""},
           {"an unknown project", listOf("alice", {otherProject}), "no project with name \"Gone\""},
           {"an unknown case", listOf("alice", {item(1, domain::task::Case, "Nope")}),
            "no test case with name \"Nope\""},
           {"an unknown sequence", listOf("alice", {item(1, domain::task::Sequence, "Nope")}),
            "no test sequence with name \"Nope\""},
           {"an unknown SUT version", listOf("alice", {item(1, domain::task::SUTVersion, "v9")}),
            "no version with name \"v9\""},
           {"another reference type", listOf("alice", {badType}), "no reference type with the id 7"},
           {"an index twice",
            listOf("alice", {item(1, domain::task::Case, "Login"), item(1, domain::task::Sequence, "Smoke")}),
            "the task list of \"alice\" holds the index 1 twice"},
       }) {
    SCOPED_TRACE(what);
    const auto before = itemRows();
    // The lists are counted too, because a list row without items would not show in itemRows.
    const int64_t lists = world_.Count("todo_lists");
    try {
      // A good item first, so that a failure shows that nothing of the save stays.
      List l = list;
      l.Tasks.insert(l.Tasks.begin(), item(5, domain::task::Case, "Login"));
      tasks_.Add(l);
      ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
      // The message is looked for as a part of the text, so that context put around it does not
      // matter.
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    EXPECT_EQ(itemRows(), before);
    EXPECT_EQ(world_.Count("todo_lists"), lists);
  }
  EXPECT_NE(FailureText([&] { tasks_.Get("zoe"); }).find("no user with name \"zoe\""), std::string::npos);
}

// The lists of one change of several users are saved together: a list that
// fails leaves the lists before it unsaved too.
TEST_F(TasksTest, ListsSavedTogetherAreSavedWholeOrNotAtAll) {
  tasks_.Add(listOf("bob", {item(0, domain::task::Case, "Login")}));
  Item done = item(0, domain::task::Case, "Login");
  done.Done = true;
  // One call holds both kinds of write: bob's item is stored and gets its flag, while carol's list
  // and item are new.
  tasks_.AddLists({listOf("bob", {done}), listOf("carol", {item(0, domain::task::Sequence, "Smoke")})});
  EXPECT_TRUE(tasks_.Get("bob").Tasks.at(0).Done);
  EXPECT_EQ(tasks_.Get("carol").Tasks.at(0).Reference.ID, "Smoke");

  const auto before = itemRows();
  const int64_t lists = world_.Count("todo_lists");
  // The failing call starts with an update that would reopen bob's done item, goes on with a new
  // list for dave and fails at erin's unknown case. The snapshot shows that bob's flag is back to
  // done, and the count that dave's list is gone.
  Item reopened = done;
  reopened.Done = false;
  const std::string err = FailureText([&] {
    tasks_.AddLists({listOf("bob", {reopened}), listOf("dave", {item(0, domain::task::Case, "Login")}),
                     listOf("erin", {item(0, domain::task::Case, "Nope")})});
  });
  EXPECT_NE(err.find("no test case with name \"Nope\""), std::string::npos) << err;
  EXPECT_EQ(itemRows(), before);
  EXPECT_EQ(world_.Count("todo_lists"), lists);
}

TEST_F(TasksTest, AnItemWhoseRowIsGoneIsLeftOut) {
  tasks_.Add(listOf("alice", {item(0, domain::task::Case, "Login"), item(1, domain::task::SUTVersion, "v1"),
                              item(2, domain::task::Sequence, "Smoke")}));
  // The schema takes such items with their row; without that rule they stay behind.
  db_.Engine().Exec("DROP TRIGGER project_versions_delete_references");
  db_.Engine().Exec("DELETE FROM project_versions");
  // Only the item with the missing row drops out; the items around it keep their indexes, so a
  // list read back can have gaps.
  EXPECT_EQ(indexes(tasks_.Get("alice")), (std::vector<int>{2, 0}));
}

TEST_F(TasksTest, AssigneesAreTheUsersWithAnOpenItemOnTheTest) {
  // Each list covers one rule: dave's only item on the case is done, so he is left out; bob has
  // two open items and is named once; erin's items refer to the sequence and the SUT version, not
  // to the case.
  Item done = item(0, domain::task::Case, "Login");
  done.Done = true;
  tasks_.Add(listOf("dave", {done}));
  tasks_.Add(listOf("carol", {item(0, domain::task::Case, "Login")}));
  tasks_.Add(listOf("bob", {item(0, domain::task::Case, "Login"), item(1, domain::task::Case, "Login")}));
  tasks_.Add(listOf("erin", {item(0, domain::task::Sequence, "Smoke"), item(1, domain::task::SUTVersion, "v1")}));
  world_.User("adam");  // stored last, listed first
  tasks_.Add(listOf("adam", {item(0, domain::task::Case, "Login")}));

  EXPECT_EQ(names(tasks_.GetAssigneesForTest(TestID(kShop, "Login", true))),
            (std::vector<std::string>{"adam", "bob", "carol"}));
  // The last argument of TestID tells the kinds apart: true for a case, false for a sequence.
  const auto onSequence = tasks_.GetAssigneesForTest(TestID(kShop, "Smoke", false));
  ASSERT_EQ(names(onSequence), (std::vector<std::string>{"erin"}));
  EXPECT_EQ(onSequence[0].DisplayName, "ERIN");
  EXPECT_TRUE(tasks_.GetAssigneesForTest(TestID(kShop, "Nope", false)).empty());
  try {
    tasks_.GetAssigneesForTest(TestID(kShop, "Nope", true));
    ADD_FAILURE() << "found";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound));
    EXPECT_NE(std::string(e.what()).find("no test case with name \"Nope\""), std::string::npos);
  }
}

TEST_F(TasksTest, ConcurrentChangesForOneUserLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) {
        // Held to the end of the loop body, so it covers the read, the change and the save.
        // Without it two threads could read the same list and give their new tasks the same index;
        // the second save would take its task for a stored one, write only the done flag and lose
        // it.
        const auto lock = tasks_.Lock("alice");
        List l = tasks_.Get("alice");
        l.AddItem(ActorID(t % 2 ? "bob" : "carol"), kShop, domain::task::Assignment, domain::task::Case, "Login", {});
        tasks_.Add(l);
      }
    });
  }
  for (auto& th : threads) th.join();
  const auto got = indexes(tasks_.Get("alice"));
  // 8 threads with 10 tasks each must leave 80 items. The set in the next check has the same size
  // only if no index occurs twice.
  EXPECT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), got.size());
}

TEST_F(TasksTest, TheLockOfAUserLetsOneHolderInAtATime) {
  // Kept in an optional so that the test can release the lock before the end of the scope.
  std::optional<domain::task::ListLock> alice(tasks_.Lock("alice"));
  // These waits only end a broken run: a lock that is free is taken at once.
  auto bob = std::async(std::launch::async, [&] { const auto lock = tasks_.Lock("bob"); });
  EXPECT_EQ(bob.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto aliceAgain = std::async(std::launch::async, [&] { const auto lock = tasks_.Lock("alice"); });
  // The other thread cannot finish while the lock is held here, so a wait of zero is enough and a
  // slow machine cannot turn the result around.
  EXPECT_EQ(aliceAgain.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // This has to come before the end of the scope: the future of std::async waits for its thread
  // when destroyed, and aliceAgain is destroyed before alice, so with the lock still held the test
  // would hang.
  alice.reset();
  EXPECT_EQ(aliceAgain.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace vrn::store
