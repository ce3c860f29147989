// Tester assignments through the real route table over a real database.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "domain/task/task.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::assignment {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::sequenceID;
using handlertest::writes::WritesSite;

// The user's tasks on the test: how many are open and how many done.
struct tally {
  // Both counts start at zero, so the first increment through the map's operator[] works on a
  // fresh entry. In the expected values {1, 0} reads as one open and none done.
  int open = 0;
  int done = 0;
  bool operator==(const tally&) const = default;
};

// GoogleTest prints a tally through this operator, so a failed map comparison shows the counts in
// words.
std::ostream& operator<<(std::ostream& os, const tally& t) { return os << t.open << " open, " << t.done << " done"; }

// Counts the test's tasks for four fixed users. A user without a task on it gets no entry at all,
// so an expected map that leaves a name out also claims that this user got nothing. Tasks of other
// names would go unseen.
std::map<std::string, tally> tasksOn(WritesSite& site, const domain::id::TestID& test) {
  std::map<std::string, tally> out;
  for (const std::string user : {"olivia", "mia", "theo", "nora"}) {
    for (const auto& item : site.site().Stores().tasks.Get(user).Tasks) {
      const auto kind = test.IsCase() ? domain::task::Case : domain::task::Sequence;
      // Project, name and kind must all match: the same test names recur in each project, and one
      // user's list holds tasks from several of them.
      if (item.ProjectID != static_cast<const domain::id::ProjectID&>(test) || item.Reference.ID != test.Test() ||
          item.Reference.Type != kind) {
        continue;
      }
      (item.Done ? out[user].done : out[user].open)++;
    }
  }
  return out;
}

// The value goes in as it stands, without encoding, so a caller must not pass characters with a
// meaning in a form body, such as "&", "+" or "%".
std::string form(const std::string& testers) { return "newtesters=" + testers; }

// Each row prepares open and done tasks, sends one assignment as mia and compares the complete
// tally afterwards. The 400 rows expect exactly the tasks they started with, since names are read
// and checked before a list is touched.
TEST(Assignment, TheNewSetOpensAndClosesTasks) {
  struct Row {
    std::string what;
    std::vector<std::string> before;  // an open task each
    std::vector<std::string> doneBefore;
    std::string newtesters;  // the form value, URL-encoded
    int status;
    std::map<std::string, tally> after;
  };
  WritesSite site;
  int round = 0;
  // In "again after a done task" the closed item does not count as an open one, so theo gets a
  // second item: {1, 1}. In "an unknown user" mia passes the check but ghost does not, so mia gets
  // nothing and theo, though left out of the set, keeps his open task.
  for (const Row& row : std::vector<Row>{
           {"a first tester", {}, {}, R"(["theo"])", 200, {{"theo", {1, 0}}}},
           {"the same set", {"theo"}, {}, R"(["theo"])", 200, {{"theo", {1, 0}}}},
           {"others instead", {"theo"}, {}, R"(["mia","olivia"])", 200,
            {{"theo", {0, 1}}, {"mia", {1, 0}}, {"olivia", {1, 0}}}},
           {"one more", {"theo"}, {}, R"(["theo","mia"])", 200, {{"theo", {1, 0}}, {"mia", {1, 0}}}},
           {"nobody", {"theo", "mia"}, {}, "[]", 200, {{"theo", {0, 1}}, {"mia", {0, 1}}}},
           {"nobody, as null", {"theo"}, {}, "null", 200, {{"theo", {0, 1}}}},
           {"a name twice", {}, {}, R"(["theo","theo"])", 200, {{"theo", {1, 0}}}},
           {"an assigned name twice", {"theo"}, {}, R"(["theo","theo"])", 200, {{"theo", {1, 0}}}},
           {"a done task stays done", {}, {"theo"}, "[]", 200, {{"theo", {0, 1}}}},
           {"again after a done task", {}, {"theo"}, R"(["theo"])", 200, {{"theo", {1, 1}}}},
           {"a signed-in outsider", {"theo"}, {}, R"(["theo","nora"])", 400, {{"theo", {1, 0}}}},
           {"an unknown user", {"theo"}, {}, R"(["mia","ghost"])", 400, {{"theo", {1, 0}}}},
           {"no JSON", {"theo"}, {}, "theo", 400, {{"theo", {1, 0}}}},
           {"no list of names", {"theo"}, {}, R"({"theo":1})", 400, {{"theo", {1, 0}}}},
           {"a number for a name", {"theo"}, {}, "[1]", 400, {{"theo", {1, 0}}}},
       }) {
    SCOPED_TRACE(row.what);
    // The rows share one site and therefore the users' task lists. A project per row, Row1, Row2
    // and so on, keeps the tasks of earlier rows out of the tally, which filters by project.
    const std::string project = "Row" + std::to_string(++round);
    site.addProject(project);
    const auto login = caseID(project, "Login");
    for (const auto& user : row.before) site.site().Assign(user, "olivia", login);
    // A done task is made in two steps: assign it, then close it on a copy of the list. The copy
    // must be added back, or the stored task would stay open.
    for (const auto& user : row.doneBefore) {
      site.site().Assign(user, "olivia", login);
      auto list = site.site().Stores().tasks.Get(user);
      list.SetTasksToDone(projectID(project), domain::task::Assignment, domain::task::Case, "Login");
      site.site().Stores().tasks.Add(list);
    }
    const auto out = site.form("mia", "PUT", "/olivia/" + project + "/testcases/Login/tester?fragment=true",
                               form(row.newtesters));
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (row.status == 200) {
      // The handler writes nothing on success, so the body stays empty.
      EXPECT_EQ(out.answer.body, "");
    } else {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "assignment failed");
    }
    EXPECT_EQ(tasksOn(site, login), row.after);
  }
}

// A new task names the test, its project and who assigned it, and takes
// the index above the highest of the list, also after tasks were removed.
TEST(Assignment, ANewTaskOfASequence) {
  WritesSite site;
  // The order of these two matters: Logout's task comes first and Login's takes index 1. Deleting
  // Logout leaves one task with index 1, so the new task must get 2; an index taken from the
  // number of tasks would be 1 again and clash with Login's.
  site.site().Assign("theo", "olivia", caseID("Internal", "Logout"));
  site.site().Assign("theo", "olivia", caseID("Internal", "Login"));
  ASSERT_EQ(site.form("olivia", "DELETE", "/olivia/Internal/testcases/Logout/", "").answer.status, 303);
  const auto out = site.form("olivia", "PUT", "/olivia/Internal/testsequences/Checkout/tester", form(R"(["theo"])"));
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  const auto tasks = site.site().Stores().tasks.Get("theo").Tasks;  // the highest index first
  // Stops here on a wrong size, because the lines below index both elements.
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].Index, 2);
  EXPECT_EQ(tasks[0].Reference.ID, "Checkout");
  EXPECT_EQ(tasks[0].Reference.Type, domain::task::Sequence);
  EXPECT_EQ(tasks[0].Type, domain::task::Assignment);
  EXPECT_EQ(tasks[0].Author.Actor(), "olivia");
  EXPECT_EQ(tasks[0].ProjectID, projectID("Internal"));
  EXPECT_FALSE(tasks[0].Done);
  EXPECT_EQ(tasks[1].Reference.ID, "Login");
}

TEST(Assignment, OnlyWhoMayAssign) {
  WritesSite site;
  // The empty name stands for a visitor. Theo may be assigned as a tester yet may not assign, and
  // root gets no exception. The map iterates in name order, so mia's requests come before
  // olivia's.
  const std::map<std::string, int> statuses = {{"olivia", 200}, {"mia", 200}, {"theo", 403},
                                               {"nora", 403},   {"root", 403}, {"", 403}};
  for (const auto& [user, status] : statuses) {
    for (const char* project : handlertest::writes::kProjects) {
      SCOPED_TRACE(user + " in " + project);
      const std::string base = std::string("/olivia/") + project;
      EXPECT_EQ(site.form(user, "PUT", base + "/testcases/Login/tester", form(R"(["theo"])")).answer.status, status);
      EXPECT_EQ(site.form(user, "PUT", base + "/testsequences/Other/tester", form(R"(["theo"])")).answer.status,
                status);
    }
  }
  // Mia and olivia both sent the same set, but the second request finds theo's task open and adds
  // none, so one open task is left per test.
  for (const char* project : handlertest::writes::kProjects) {
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // template arguments.
    EXPECT_EQ(tasksOn(site, caseID(project, "Login")), (std::map<std::string, tally>{{"theo", {1, 0}}}));
    EXPECT_EQ(tasksOn(site, sequenceID(project, "Other")), (std::map<std::string, tally>{{"theo", {1, 0}}}));
  }
}

// Assignments at once, each on a thread of its own on the real database:
// two of one test to the same testers give each tester one task, and two of
// different tests to one tester give him both; no task is lost.
TEST(Assignment, AssignmentsAtOnceLoseNoTask) {
  WritesSite site;
  const auto headers = site.headers("mia", "application/x-www-form-urlencoded");
  for (int round = 0; round < 5; ++round) {
    const std::string project = "Round" + std::to_string(round);
    site.addProject(project);
    const std::string base = "/olivia/" + project;
    // Sized before the threads start: each writes only its own element, so no lock is needed here.
    std::vector<int> statuses(4);
    handlertest::writes::AtOnce(4, [&](int i) {
      // Calls 0 and 1 meet on the lock of the Login case. Calls 2 and 3 are for other tests, so
      // they compete with the rest only for the list locks of theo and olivia.
      const std::string test = i < 2 ? "/testcases/Login/tester" : (i == 2 ? "/testcases/Logout/tester"
                                                                            : "/testsequences/Other/tester");
      statuses[i] = site.site().Call("PUT", base + test, headers, form(R"(["theo","olivia"])")).status;
    });
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200}));
    // Each list takes three new tasks per round, one per test. A list saved from an outdated copy
    // would lose one of them, and a repeated Login assignment that missed the first would show as
    // {2, 0}.
    for (const auto& test : {caseID(project, "Login"), caseID(project, "Logout"), sequenceID(project, "Other")}) {
      SCOPED_TRACE(project + " " + test.Test());
      EXPECT_EQ(tasksOn(site, test), (std::map<std::string, tally>{{"theo", {1, 0}}, {"olivia", {1, 0}}}));
    }
  }
}

// Two assignments of one test at once with different sets, from no tester:
// they take turns, and the set of the later one is what stays, never both.
TEST(Assignment, OfTwoAssignmentsOfOneTestAtOnceTheLaterSetStays) {
  WritesSite site;
  const auto headers = site.headers("mia", "application/x-www-form-urlencoded");
  const std::vector<std::string> sets = {R"(["theo"])", R"(["olivia"])"};
  // If theo's set runs second, it finds olivia with an open task, closes it and opens his: olivia
  // {0, 1}, theo {1, 0}. If both requests read the testers before either saved, both would end
  // with {1, 0}, which matches neither map.
  const std::map<std::string, tally> theoLast = {{"theo", {1, 0}}, {"olivia", {0, 1}}};
  const std::map<std::string, tally> oliviaLast = {{"olivia", {1, 0}}, {"theo", {0, 1}}};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string project = "Race" + std::to_string(round);
    site.addProject(project);
    std::vector<int> statuses(2);
    handlertest::writes::AtOnce(2, [&](int i) {
      statuses[i] =
          site.site().Call("PUT", "/olivia/" + project + "/testcases/Login/tester", headers, form(sets[i])).status;
    });
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
    const auto after = tasksOn(site, caseID(project, "Login"));
    // Which request wins is up to the scheduler, so either result passes. EXPECT_TRUE cannot show
    // the map by itself, hence the printed text.
    EXPECT_TRUE(after == theoLast || after == oliviaLast) << ::testing::PrintToString(after);
  }
}

// The changed lists are saved together: when one cannot be saved, the
// tester before it gets no task and the one left out keeps his.
TEST(Assignment, AListThatCannotBeSavedChangesNoList) {
  WritesSite site;
  const auto login = caseID("Public", "Login");
  site.site().Assign("olivia", "olivia", login);
  // The trigger fails only inserts into mia's list, so she can still sign in and pass the tester
  // check. The handler collects the lists as theo, mia, then olivia, who is leaving. ABORT undoes
  // just the failing statement in SQLite, so undoing a list written earlier depends on the
  // transaction around all of them.
  site.site().Database().Engine().Exec(
      "CREATE TRIGGER refused BEFORE INSERT ON todo_items WHEN NEW.list_id IN "
      "(SELECT l.id FROM todo_lists l JOIN users u ON u.id = l.user_id WHERE u.name = 'mia') "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto out = site.form("mia", "PUT", "/olivia/Public/testcases/Login/tester", form(R"(["theo","mia"])"));
  // A failed save is no refusal of the input, so the status is 500 rather than 400.
  EXPECT_EQ(out.answer.status, 500) << out.answer.body;
  EXPECT_EQ(tasksOn(site, login), (std::map<std::string, tally>{{"olivia", {1, 0}}}));
}

}  // namespace
}  // namespace vrn::web::handler::assignment
