// What the database plans for every statement that the pages of a test and
// of its runs, and the writes of tests, comments and runs, run through the
// real route table on a real database: each searches its tables by a key,
// as a table read whole takes as long as the table is big, and most tables
// grow with use. The statements are those the requests make, as the
// engine sees them prepared, so that no list of them is kept beside the
// stores; the statements of the triggers they fire are checked in the
// store's query_plans_test.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "domain/test/test.h"
#include "store/query_plans.h"
#include "web/handler/execution/run_testing.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::routing {
namespace {

namespace test = domain::test;
namespace runtest = handler::execution::runtest;
using handlertest::writes::caseID;
using handlertest::writes::kLoginData;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

using Fields = std::map<std::string, std::string>;
using runtest::attribute;
using runtest::Start;
using runtest::startOf;

// The name a page gives the comment that its form writes.
std::string commentRunID(const std::string& page) {
  const std::size_t at = page.find("name=\"runID\"");
  return at == std::string::npos ? "" : attribute(page.substr(at), "value");
}

constexpr char kBase[] = "/olivia/Public";

// olivia's Public project of the writes' site, with the one-step case Lone
// and the sequence Smoke of Lone besides; theo wrote a comment on Login.
class QueryPlans : public testing::Test {
 protected:
  void SetUp() override {
    test::Case lone;
    lone.Name = "Lone";
    lone.Project = projectID("Public");
    lone.TestCaseVersions.push_back(runtest::version(1, lone, {"Open it"}));
    site_.site().AddCase(lone);
    test::Sequence smoke =
        test::NewTestSequence("Smoke", "Lone", {}, {}, {*site_.storedCase("Public", "Lone")}, projectID("Public"));
    site_.site().AddSequence(smoke);
    site_.site().AddComment(caseID("Public", "Login"), "theo", "First words");
    theosComment_ =
        site_.site().Database().Engine().Query("SELECT id FROM comment WHERE author_id = 'theo'")[0].Int("id");
  }

  handlertest::Outcome get(const std::string& path) { return site_.form("olivia", "GET", kBase + path, ""); }
  handlertest::Outcome form(const std::string& method, const std::string& path, const Fields& fields) {
    return site_.form("olivia", method, kBase + path, runtest::form(fields));
  }

  // A lone run of Lone, saved from its summary.
  handlertest::Outcome caseRun() {
    const Start s = startOf(get("/testcases/Lone/execute").answer.body);
    return form("POST", "/testcases/Lone/execute",
                {{"caseProtocol", s.caseProtocol}, {"step", "2"}, {"duration", "{}"}, {"runID", s.runID},
                 {"caseRow", s.caseRow}, {"fragment", "true"}});
  }

  // A run of Smoke: its one case run stored on the way, then the sequence run.
  handlertest::Outcome sequenceRun() {
    const auto post = [&](const Start& s, int c, int st) {
      return form("POST", "/testsequences/Smoke/execute",
                  {{"case", std::to_string(c)}, {"step", std::to_string(st)}, {"duration", "{}"},
                   {"isInSequenceExecution", "true"}, {"seqProtocol", s.seqProtocol},
                   {"caseProtocol", s.caseProtocol}, {"runID", s.runID}, {"caseRow", s.caseRow},
                   {"sequenceRow", s.sequenceRow}, {"fragment", "true"}});
    };
    const Start start = startOf(get("/testsequences/Smoke/execute").answer.body);
    const Start lone = startOf(post(start, 0, 0).answer.body);
    const auto summary = post(lone, 1, 2);
    EXPECT_EQ(summary.answer.status, 200) << summary.answer.body;
    const Start end = startOf(summary.answer.body);
    return form("PUT", "/testsequences/Smoke/execute",
                {{"version", "1"}, {"seqProtocol", end.seqProtocol}, {"runID", end.runID},
                 {"sequenceRow", end.sequenceRow}, {"duration", "{}"}});
  }

  WritesSite site_;
  int64_t theosComment_ = 0;
};

TEST_F(QueryPlans, PagesAndWritesSearchTheirTablesByKey) {
  struct Row {
    std::string name;
    std::function<handlertest::Outcome()> request;
  };
  const std::string loginData = std::regex_replace(kLoginData, std::regex("\"Login 2\""), "\"Login 3\"");
  const std::vector<Row> rows{
      {"a comment on a case",
       [&] {
         const std::string runID = commentRunID(get("/testcases/Login/").answer.body);
         EXPECT_FALSE(runID.empty());
         return form("PUT", "/testcases/Login/?fragment=true", {{"commentText", "More words"}, {"runID", runID}});
       }},
      {"a comment on a sequence",
       [&] {
         const std::string runID = commentRunID(get("/testsequences/Checkout/").answer.body);
         return form("PUT", "/testsequences/Checkout/?fragment=true", {{"commentText", "Words"}, {"runID", runID}});
       }},
      {"an edit of a comment",
       [&] {
         return site_.form("theo", "PUT", std::string(kBase) + "/comment?fragment=true",
                           "commentId=" + std::to_string(theosComment_) + "&commentText=Other+words");
       }},
      {"a case run", [&] { return caseRun(); }},
      {"a sequence run", [&] { return sequenceRun(); }},
      {"the case page", [&] { return get("/testcases/Login/"); }},
      {"the sequence page", [&] { return get("/testsequences/Checkout/"); }},
      {"the protocol page of a case run", [&] { return get("/protocols/testcases/Lone/1"); }},
      {"the protocol page of a sequence run", [&] { return get("/protocols/testsequences/Smoke/1"); }},
      {"a new case",
       [&] { return site_.json("olivia", "POST", std::string(kBase) + "/testcases/save", R"({"InputTestCaseName":"Fresh"})"); }},
      {"an edit of a case",
       [&] {
         return site_.json("olivia", "PUT", std::string(kBase) + "/testcases/Login/update?fragment=true",
                           R"({"Data":)" + loginData + "}");
       }},
      {"a copy of a case", [&] { return form("POST", "/testcases/Login/duplicate", {{"inputTestCaseName", "Login again"}, {"version", "2"}}); }},
      {"the labels of a case",
       [&] { return site_.json("olivia", "POST", std::string(kBase) + "/testcases/Login/labels", R"([{"Name":"ui"}])"); }},
      {"a tester of a case", [&] { return form("PUT", "/testcases/Login/tester", {{"newtesters", R"(["theo"])"}}); }},
      {"a new sequence",
       [&] { return form("POST", "/testsequences/save", {{"inputTestSequenceName", "Buying"}, {"inputTestSequenceLabels", "[]"}}); }},
      {"an edit of a sequence",
       [&] {
         return form("PUT", "/testsequences/Checkout/update",
                     {{"inputTestSequenceName", "Checkout"}, {"isMinor", "true"}, {"inputTestSequenceTestCase", "Login"},
                      {"inputTestSequenceDescription", "Buy more"}, {"inputTestSequenceLabels", "[]"}});
       }},
      {"a copy of a sequence",
       [&] { return form("POST", "/testsequences/Checkout/duplicate", {{"inputTestSequenceName", "Checkout again"}, {"version", "1"}}); }},
      {"the deletion of a sequence", [&] { return form("DELETE", "/testsequences/Other/", {}); }},
      {"the deletion of a case", [&] { return form("DELETE", "/testcases/Logout/", {}); }},
      {"the labels of the project",
       [&] {
         return site_.json("olivia", "PUT", std::string(kBase) + "/labels",
                           R"([{"Name":"smoke"},{"Name":"nightly","Description":"Each night","Color":"ffc107"}])");
       }},
      {"the settings of the project",
       [&] {
         return form("POST", "/settings/project",
                     {{"inputProjectDesc", "Changed"}, {"optionsProjectVisibility", "public"}, {"inputProjectLogo", ""}});
       }},
      {"a new member", [&] { return form("PUT", "/members/add", {{"members", R"(["nora"])"}, {"roles", R"(["Tester"])"}}); }},
      {"a member's role", [&] { return form("PATCH", "/members/update", {{"member", R"("nora")"}, {"role", R"("Manager")"}}); }},
      {"a member removed", [&] { return form("DELETE", "/members/remove", {{"members", R"(["nora"])"}}); }},
      {"a task done", [&] { return site_.json("theo", "PUT", "/dashboard/tasks/opened?fragment=true", "0"); }},
      {"a profile",
       [&] {
         return site_.form("mia", "PUT", "/users/mia/settings",
                           runtest::form({{"user", "mia"}, {"userPassword", handlertest::writes::kPassword},
                                          {"email", "mia@new.example.org"}, {"bio", "Testing"}, {"newPassword", ""},
                                          {"isShownPublic", "false"}, {"isEmailPublic", "true"}}));
       }},
      {"the deletion of a project", [&] { return site_.form("olivia", "DELETE", "/olivia/Internal/settings/project", ""); }},
  };
  platform::mapper::Engine& e = site_.site().Database().Engine();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::set<std::string> statements;
    e.WatchStatements([&](const std::string& sql) { statements.insert(sql); });
    const handlertest::Outcome out = row.request();
    e.WatchStatements({});
    EXPECT_LT(out.answer.status, 400) << out.answer.body << out.log;
    EXPECT_FALSE(statements.empty());
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(store::TableScans(e, sql), std::vector<std::string>{});
      // A run or a comment is found by its run id in the index of its test's
      // run ids alone: any other reaches every run or comment of the test.
      if (std::regex_search(sql, std::regex(R"("?run_id"? = \?)"))) {
        const std::vector<std::string> plan = store::QueryPlan(e, sql);
        EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const std::string& line) {
          return std::regex_search(line, std::regex(R"(USING (COVERING )?INDEX \w+_run\b)"));
        })) << ::testing::PrintToString(plan);
      }
    }
  }
}

}  // namespace
}  // namespace vrn::web::routing
