// The task pages and the task toggle through the real route table and
// templates over a real database.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/task/task.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::task {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::sequenceID;
using handlertest::writes::WritesSite;

// theo's list: Login of Public (index 0, done), Checkout of Internal (1) and
// the SUT version v1 of Public (2), both open.
void addTasks(WritesSite& site) {
  site.site().Assign("theo", "mia", caseID("Public", "Login"));
  site.site().Assign("theo", "olivia", sequenceID("Internal", "Checkout"));
  auto tasks = site.site().Stores().tasks;
  // The edits below work on this local list; the Add at the end hands them to the store.
  auto list = tasks.Get("theo");
  list.AddItem(domain::id::ActorID("olivia"), projectID("Public"), domain::task::SUTVersionAssignment,
               domain::task::SUTVersion, "v1", {});
  // Sets the flag on every item, so index 0 becomes done and 1 and 2 become open whatever they
  // were before.
  for (auto& item : list.Tasks) item.Done = item.Index == 0;
  tasks.Add(list);
}

// Reads the list from the store again, so a test sees what was saved and not what the answer
// claimed. Items with an equal index would collapse into one entry.
std::map<int, bool> doneByIndex(WritesSite& site, const std::string& user) {
  std::map<int, bool> out;
  for (const auto& item : site.site().Stores().tasks.Get(user).Tasks) out[item.Index] = item.Done;
  return out;
}

bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

TEST(TaskPages, TheOpenAndTheDoneTasks) {
  WritesSite site;
  addTasks(site);
  const std::string login = R"(href="/olivia/Public/testcases/Login/")";
  const std::string checkout = R"(href="/olivia/Internal/testsequences/Checkout/")";
  const std::string sutVersion = R"(href="/olivia/Public/dashboard/")";

  const auto opened = site.form("theo", "GET", "/dashboard/tasks/opened", "").answer;
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_TRUE(has(opened.body, "<!DOCTYPE html>"));
  EXPECT_TRUE(has(opened.body, R"(id="task-tabs")"));
  EXPECT_TRUE(has(opened.body, R"(<a class="nav-link active" href="/dashboard/tasks/opened")"));
  // Two of the three tasks are open, so the navbar counts 2 and not 3.
  EXPECT_TRUE(has(opened.body, R"(id="navbar-task-count">2<)"));
  EXPECT_TRUE(has(opened.body, R"(data-task-view="opened" data-open-count="2")"));
  EXPECT_TRUE(has(opened.body, checkout));
  EXPECT_TRUE(has(opened.body, sutVersion));
  EXPECT_FALSE(has(opened.body, login));
  EXPECT_TRUE(has(opened.body, "given by olivia"));

  const auto closed = site.form("theo", "GET", "/dashboard/tasks/closed", "").answer;
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_TRUE(has(closed.body, R"(<a class="nav-link active" href="/dashboard/tasks/closed")"));
  // The open count stays 2 on the done view as well: it describes the whole list, not the tasks
  // shown.
  EXPECT_TRUE(has(closed.body, R"(data-task-view="closed" data-open-count="2")"));
  EXPECT_TRUE(has(closed.body, login));
  EXPECT_FALSE(has(closed.body, checkout));
  EXPECT_TRUE(has(closed.body, "given by mia"));

  // The tabs' own addresses answer the view alone, "fragment" or not.
  for (const std::string query : {"", "?fragment=false"}) {
    // Searching backwards from position 0 can match only at the very start, so this proves that no
    // page frame precedes the view.
    const auto tab = site.form("theo", "GET", "/dashboard/tasks/closed/async" + query, "").answer;
    ASSERT_EQ(tab.status, 200) << tab.body;
    EXPECT_EQ(tab.body.rfind(R"(<div id="task-view" data-task-view="closed")", 0), 0u) << tab.body;
    EXPECT_TRUE(has(tab.body, login));
  }
  const auto openTab = site.form("theo", "GET", "/dashboard/tasks/opened/async", "").answer;
  EXPECT_TRUE(has(openTab.body, checkout));
  EXPECT_FALSE(has(openTab.body, login));

  // A user without tasks is no error: the view answers 200 with its marker for an empty list.
  const auto empty = site.form("nora", "GET", "/dashboard/tasks/opened/async", "").answer;
  ASSERT_EQ(empty.status, 200);
  EXPECT_TRUE(has(empty.body, R"(id="task-list-empty")"));
}

TEST(TaskPages, AVisitorHasNoTasks) {
  WritesSite site;
  for (const std::string target : {"/dashboard/tasks/opened", "/dashboard/tasks/closed",
                                   "/dashboard/tasks/opened/async", "/dashboard/tasks/closed/async"}) {
    SCOPED_TRACE(target);
    const auto out = site.form("", "GET", target, "").answer;
    EXPECT_EQ(out.status, 400);
    EXPECT_EQ(handlertest::PageTitle(out), "No signed-in user");
  }
  // The body is a valid index, so the refusal can only come from the missing user. The title tells
  // it apart from the 400 for an unreadable body.
  const auto put = site.json("", "PUT", "/dashboard/tasks/opened", "1").answer;
  EXPECT_EQ(put.status, 400);
  EXPECT_EQ(handlertest::PageTitle(put), "No signed-in user");
}

// The rows share one site and run in order, so each expected map builds on the rows before it.
// Index 1 goes from open to done in the first row and back in the second; moving or removing a row
// changes what the later ones must expect.
TEST(TaskToggle, TurnsOneTaskBetweenOpenAndDone) {
  struct Row {
    std::string route;  // opened or closed: both toggle alike
    std::string body;
    int status;
    // The Done flag of the whole list by index after the row, which also catches a change to the
    // wrong task.
    std::map<int, bool> after;
  };
  const std::string refused = "Could not update asks";
  WritesSite site;
  addTasks(site);
  // Only the first JSON value of the body counts, so "2 and more" toggles task 2. A quoted number,
  // a fraction, null and an empty body are refused, while 7 is a readable index that no task has
  // and gives 404. None of the refused rows alters the map.
  for (const Row& row : std::vector<Row>{
           {"opened", "1", 200, {{0, true}, {1, true}, {2, false}}},
           {"opened", "1", 200, {{0, true}, {1, false}, {2, false}}},
           {"closed", "0", 200, {{0, false}, {1, false}, {2, false}}},
           {"closed", "2 and more", 200, {{0, false}, {1, false}, {2, true}}},
           {"opened", "7", 404, {{0, false}, {1, false}, {2, true}}},
           {"opened", "\"1\"", 400, {{0, false}, {1, false}, {2, true}}},
           {"opened", "1.5", 400, {{0, false}, {1, false}, {2, true}}},
           {"opened", "null", 400, {{0, false}, {1, false}, {2, true}}},
           {"opened", "", 400, {{0, false}, {1, false}, {2, true}}},
       }) {
    SCOPED_TRACE(row.route + " " + row.body);
    const auto out = site.json("theo", "PUT", "/dashboard/tasks/" + row.route + "?fragment=true", row.body).answer;
    EXPECT_EQ(out.status, row.status) << out.body;
    // The query asks for a fragment, yet a successful toggle still answers with no body.
    if (row.status == 200) {
      EXPECT_EQ(out.body, "");
    }
    // The title shows that decoding the body failed, since a missing user also answers 400.
    if (row.status == 400) {
      EXPECT_EQ(handlertest::PageTitle(out), refused);
    }
    EXPECT_EQ(doneByIndex(site, "theo"), row.after);
  }
  // The text "1" would decode as an index, but it is sent as a form here, so the content type is
  // refused before the body is read and the list stays as the last row left it.
  EXPECT_EQ(site.form("theo", "PUT", "/dashboard/tasks/opened", "1").answer.status, 415);
  EXPECT_EQ(doneByIndex(site, "theo"), (std::map<int, bool>{{0, false}, {1, false}, {2, true}}));
}

}  // namespace
}  // namespace vrn::web::handler::task
