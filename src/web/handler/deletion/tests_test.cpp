// Deleting test cases and sequences through the real route table over a
// real database.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "domain/test/protocol.h"
#include "domain/visibility/visibility.h"
#include "web/handler/creation/writes_testing.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::deletion {
namespace {

using writestest::caseID;
using writestest::sequenceID;
using writestest::WritesSite;

int64_t count(WritesSite& site, const std::string& table) {
  return site.site().Database().Engine().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n");
}

void addRun(WritesSite& site, const std::string& project) {
  domain::test::CaseExecutionProtocol p;
  p.TestVersion = domain::id::TestVersionID(caseID(project, "Login"), 2);
  p.ProtocolNr = 1;
  p.SUTVersion = "v1";
  p.SUTVariant = "x";
  p.Result = domain::test::Pass;
  p.StepProtocols = {{{}, "Opens", domain::test::Pass, "", true}};
  site.site().Stores().protocols.AddCaseProtocol(p, {});
}

// The case Login is in the sequence Checkout and has a run, a comment and a
// tester; after its delete none of them is left, and the other tests stay.
TEST(Delete, ACaseGoesWithEverythingThatHangsOnIt) {
  WritesSite site;
  addRun(site, "Public");
  site.site().AddComment(caseID("Public", "Login"), "theo", "Works");
  site.site().Assign("theo", "mia", caseID("Public", "Login"));
  site.site().Assign("theo", "mia", caseID("Public", "Logout"));
  const std::map<std::string, int64_t> before{{"test_case_protocols", count(site, "test_case_protocols")},
                                              {"comment", count(site, "comment")},
                                              {"todo_items", count(site, "todo_items")}};

  const auto out = site.form("mia", "DELETE", "/olivia/Public/testcases/Login/", "");
  ASSERT_EQ(out.answer.status, 303) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), "/olivia/Public?fragment=true");

  EXPECT_FALSE(site.storedCase("Public", "Login"));
  EXPECT_TRUE(site.storedCase("Public", "Logout"));
  EXPECT_TRUE(site.storedCase("Private", "Login"));
  const auto checkout = site.storedSequence("Public", "Checkout");
  ASSERT_TRUE(checkout);
  EXPECT_TRUE(checkout->SequenceVersions.front().Cases.empty());
  EXPECT_EQ(count(site, "test_case_protocols"), before.at("test_case_protocols") - 1);
  EXPECT_EQ(count(site, "comment"), before.at("comment") - 1);
  EXPECT_EQ(count(site, "todo_items"), before.at("todo_items") - 1);
  const auto tasks = site.site().Stores().tasks.Get("theo").Tasks;
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Reference.ID, "Logout");

  EXPECT_EQ(site.form("mia", "DELETE", "/olivia/Public/testcases/Login/", "").answer.status, 404);
}

TEST(Delete, ASequenceGoesAndItsCasesStay) {
  WritesSite site;
  site.site().Assign("theo", "mia", sequenceID("Internal", "Checkout"));
  const auto out = site.form("olivia", "DELETE", "/olivia/Internal/testsequences/Checkout/?fragment=true", "");
  ASSERT_EQ(out.answer.status, 303) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), "/olivia/Internal?fragment=true");
  EXPECT_FALSE(site.storedSequence("Internal", "Checkout"));
  EXPECT_TRUE(site.storedSequence("Internal", "Other"));
  EXPECT_TRUE(site.storedCase("Internal", "Login"));
  EXPECT_TRUE(site.site().Stores().tasks.Get("theo").Tasks.empty());
}

// A delete that fails at its last row, the test's own, leaves everything
// that hangs on the test: its comments, tasks, versions and runs.
TEST(Delete, ADeleteThatFailsTakesNothingWithIt) {
  struct Row {
    std::string table;  // whose row refuses to go
    std::string test;
  };
  for (const Row& row : std::vector<Row>{{"test_cases", "/testcases/Login/"},
                                         {"test_sequences", "/testsequences/Checkout/"}}) {
    SCOPED_TRACE(row.table);
    WritesSite site;
    addRun(site, "Public");
    site.site().AddComment(caseID("Public", "Login"), "theo", "On the case");
    ASSERT_EQ(site.form("theo", "PUT", "/olivia/Public/testsequences/Checkout/", "commentText=On+the+sequence")
                  .answer.status,
              200);
    site.site().Assign("theo", "mia", caseID("Public", "Login"));
    site.site().Assign("theo", "mia", sequenceID("Public", "Checkout"));
    site.site().Database().Engine().Exec("CREATE TRIGGER refuse BEFORE DELETE ON " + row.table +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<std::string> tables = {"comment",       "todo_items",         "test_case_protocols",
                                             "test_case_versions", "test_sequence_versions",
                                             "test_sequence_version_test_cases"};
    std::map<std::string, int64_t> before;
    for (const auto& table : tables) before[table] = count(site, table);

    EXPECT_EQ(site.form("olivia", "DELETE", "/olivia/Public" + row.test, "").answer.status, 500);
    for (const auto& table : tables) {
      EXPECT_EQ(count(site, table), before.at(table)) << table;
    }
  }
}

// Each delete by role and visibility: the owner and the manager delete, everyone
// else (a visitor too) gets 403 and the test stays.
TEST(Delete, PermissionsByRoleAndVisibility) {
  WritesSite site;
  const std::map<std::string, bool> deletes = {{"olivia", true}, {"mia", true},   {"theo", false},
                                               {"nora", false},  {"root", false}, {"", false}};
  const std::map<std::string, domain::visibility::Visibility> visibilities = {
      {"Public", domain::visibility::Public},
      {"Internal", domain::visibility::Internal},
      {"Private", domain::visibility::Private}};
  for (const auto& [user, allowed] : deletes) {
    for (const auto& [kind, visibility] : visibilities) {
      SCOPED_TRACE(user + " in " + kind);
      const std::string project = kind + (user.empty() ? "Visitor" : user);
      site.addProject(project, visibility);
      const std::string base = "/olivia/" + project;
      EXPECT_EQ(site.form(user, "DELETE", base + "/testcases/Login/", "").answer.status, allowed ? 303 : 403);
      EXPECT_EQ(site.form(user, "DELETE", base + "/testsequences/Other/", "").answer.status, allowed ? 303 : 403);
      EXPECT_EQ(site.storedCase(project, "Login").has_value(), !allowed);
      EXPECT_EQ(site.storedSequence(project, "Other").has_value(), !allowed);
    }
  }
}

// Of two deletes of one test at once, one deletes it and the other finds it
// gone: 404, whether its request still found the test or not.
TEST(Delete, OfTwoDeletesAtOnceTheSecondFindsNothing) {
  WritesSite site;
  for (int round = 0; round < 5; ++round) {
    const std::string project = "Twice" + std::to_string(round);
    site.addProject(project);
    const std::vector<platform::http::Headers> headers = {site.headers("mia", "application/x-www-form-urlencoded"),
                                                          site.headers("olivia", "application/x-www-form-urlencoded")};
    std::vector<int> statuses(2);
    writestest::AtOnce(2, [&](int i) {
      statuses[i] = site.site().Call("DELETE", "/olivia/" + project + "/testcases/Login/", headers[i]).status;
    });
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{303, 404}));
    EXPECT_FALSE(site.storedCase(project, "Login"));
  }
}

}  // namespace
}  // namespace vrn::web::handler::deletion
