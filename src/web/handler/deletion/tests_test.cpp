// Deleting test cases and sequences through the real route table over a
// real database.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "domain/test/protocol.h"
#include "domain/visibility/visibility.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::deletion {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::sequenceID;
using handlertest::writes::WritesSite;

// The table name is joined into the SQL because an identifier cannot be a bound parameter, so pass
// fixed names. The count spans all projects, which is why the tests compare it with an earlier
// count and not with a fixed number.
int64_t count(WritesSite& site, const std::string& table) {
  return site.site().Database().Engine().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n");
}

// The defaults make a run of Login's version 2; callers that want Logout pass version 1.
// ProtocolNr is fixed at 1, so a second call for the same case version would repeat the ID of the
// first.
void addRun(WritesSite& site, const std::string& project, const std::string& testCase = "Login", int version = 2) {
  domain::test::CaseExecutionProtocol p;
  p.TestVersion = domain::id::TestVersionID(caseID(project, testCase), version);
  p.ProtocolNr = 1;
  p.SUTVersion = "v1";
  p.SUTVariant = "x";
  p.Result = domain::test::Pass;
  p.StepProtocols = {{{}, "Opens", domain::test::Pass, "", true}};
  site.site().Stores().protocols.AddCaseProtocol(p, {});
}

// A run of the sequence Other that holds Logout's run 1, stored as a run
// of a version that listed Logout would have been.
void addSequenceRunOfLogout(WritesSite& site, const std::string& project) {
  // The case run is stored first because the sequence run refers to it by ID. That ID, version 1
  // and number 1, has to match what addRun stores here.
  addRun(site, project, "Logout", 1);
  domain::test::SequenceExecutionProtocol run;
  run.TestVersion = domain::id::TestVersionID(sequenceID(project, "Other"), 1);
  run.ProtocolNr = 1;
  run.Result = domain::test::Pass;
  run.CaseExecutionProtocols = {domain::id::ProtocolID(domain::id::TestVersionID(caseID(project, "Logout"), 1), 1)};
  site.site().Stores().protocols.AddSequenceProtocol(run, {});
}

// A sequence version after the first, without Login.
void dropLoginFromCheckout(WritesSite& site, const std::string& project) {
  // A failed ASSERT leaves just this helper, not the test that called it.
  auto checkout = site.storedSequence(project, "Checkout");
  ASSERT_TRUE(checkout);
  // Versions are kept newest first, so version 2 goes to the front. Afterwards Login is listed by
  // version 1 alone, which is the state that the row "listed by an older version only" needs.
  checkout->SequenceVersions.insert(checkout->SequenceVersions.begin(),
                                    domain::test::NewTestSequenceVersion(2, false, "without Login", "", {}, {},
                                                                         checkout->ID()));
  site.site().Stores().sequences.Add(*checkout);
}

// Keeps the order of the cases, so comparing two results also notices a reordering.
std::vector<std::string> casesOf(const domain::test::SequenceVersion& v) {
  std::vector<std::string> names;
  for (const auto& c : v.Cases) names.push_back(c.Name);
  return names;
}

// A case that a stored sequence version lists, or whose run a stored
// sequence run holds, stays: 409 naming the sequences, and every stored
// version and run of theirs reads back as before. A case that no sequence
// keeps goes with its runs, comments and tasks, and so does one whose
// sequences went first.
TEST(Delete, ACaseThatSequencesKeepStays) {
  // Each row builds its own site, changes it, records what is stored, then compares the page and
  // the delete with keptBy. An empty keptBy expects the 303 and a filled one the 409.
  struct Row {
    std::string what;
    std::function<void(WritesSite&)> arrange;
    std::string testCase;
    std::vector<std::string> keptBy;  // none: the delete goes through
  };
  // The third and fourth rows store the same run of Logout. They differ in whether a sequence run
  // refers to it, which shows that a run by itself does not keep its case.
  for (const auto& row : std::vector<Row>{
           {"listed by the newest version", [](WritesSite&) {}, "Login", {"Checkout"}},
           {"listed by an older version only", [](WritesSite& s) { dropLoginFromCheckout(s, "Public"); }, "Login",
            {"Checkout"}},
           {"a run held by a sequence run", [](WritesSite& s) { addSequenceRunOfLogout(s, "Public"); }, "Logout",
            {"Other"}},
           {"kept by nothing", [](WritesSite& s) { addRun(s, "Public", "Logout", 1); }, "Logout", {}},
           {"whose sequence went first",
            [](WritesSite& s) {
              ASSERT_EQ(s.form("mia", "DELETE", "/olivia/Public/testsequences/Checkout/", "").answer.status, 303);
            },
            "Login", {}},
       }) {
    SCOPED_TRACE(row.what);
    WritesSite site;
    row.arrange(site);
    // Gives Login a run in every row. In the last row, where Checkout is gone, this run has to go
    // along with the case.
    addRun(site, "Public");
    site.site().AddComment(caseID("Public", row.testCase), "theo", "Works");
    site.site().Assign("theo", "mia", caseID("Public", row.testCase));
    // Read after arrange and before the delete, so the comparison covers the delete alone.
    // Checkout is empty in the last row, which never reaches the code that needs it.
    const auto checkout = site.storedSequence("Public", "Checkout");
    const auto other = site.storedSequence("Public", "Other");
    const auto protocols = site.site().Stores().protocols;
    const auto runs = protocols.GetSequenceExecutionProtocolsForProject(handlertest::writes::projectID("Public"));
    const auto caseRuns = protocols.GetCaseExecutionProtocols(caseID("Public", row.testCase));
    const std::map<std::string, int64_t> before{{"comment", count(site, "comment")},
                                                {"todo_items", count(site, "todo_items")}};

    // The page has to agree with the delete that follows. For a case kept by Checkout the confirm
    // marker must be missing, so both sides of the comparison are true, and the name must appear
    // as a list item.
    const auto page = site.form("mia", "GET", "/olivia/Public/testcases/" + row.testCase + "/", "");
    ASSERT_EQ(page.answer.status, 200);
    EXPECT_EQ(page.answer.body.find("data-delete-confirm") == std::string::npos, !row.keptBy.empty());
    for (const auto& name : row.keptBy) EXPECT_NE(page.answer.body.find("<li>" + name + "</li>"), std::string::npos);

    const auto out = site.form("mia", "DELETE", "/olivia/Public/testcases/" + row.testCase + "/?fragment=true", "");
    if (row.keptBy.empty()) {
      ASSERT_EQ(out.answer.status, 303) << out.answer.body;
      EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), "/olivia/Public?fragment=true");
      EXPECT_FALSE(site.storedCase("Public", row.testCase));
      EXPECT_TRUE(protocols.GetCaseExecutionProtocols(caseID("Public", row.testCase)).empty());
      // One comment and one task were added for this case above, so each count has to fall by
      // exactly one. A larger drop would mean that rows of other tests went too.
      EXPECT_EQ(count(site, "comment"), before.at("comment") - 1);
      EXPECT_EQ(count(site, "todo_items"), before.at("todo_items") - 1);
      // The project Private has a case of the same name, which must survive: a delete that matched
      // by name alone would take it.
      EXPECT_TRUE(site.storedCase("Private", row.testCase));
      continue;
    }
    ASSERT_EQ(out.answer.status, 409) << out.answer.body;
    const auto refusal = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->modal);
    EXPECT_EQ(refusal->title, "Test case in use");
    for (const auto& name : row.keptBy) {
      // The name is sought together with its typographic quotation marks, so a mere part of a
      // longer word does not pass.
      EXPECT_NE(refusal->message.find("\u201c" + name + "\u201d"), std::string::npos) << refusal->message;
    }
    const auto kept = site.storedCase("Public", row.testCase);
    ASSERT_TRUE(kept);
    // Both sequences are compared in each refused row, not just the one that holds the case, so a
    // change to the uninvolved one is noticed as well.
    for (const auto& [name, was] : std::vector<std::pair<std::string, std::optional<domain::test::Sequence>>>{
             {"Checkout", checkout}, {"Other", other}}) {
      SCOPED_TRACE(name);
      const auto now = site.storedSequence("Public", name);
      ASSERT_TRUE(now && was);
      // The sizes are asserted before the loop, which indexes both lists by the old length.
      ASSERT_EQ(now->SequenceVersions.size(), was->SequenceVersions.size());
      for (std::size_t i = 0; i < was->SequenceVersions.size(); ++i) {
        EXPECT_EQ(casesOf(now->SequenceVersions[i]), casesOf(was->SequenceVersions[i]));
        EXPECT_EQ(now->SequenceVersions[i].SequenceInfo.DurationHours, was->SequenceVersions[i].SequenceInfo.DurationHours);
      }
    }
    const auto runsNow = protocols.GetSequenceExecutionProtocolsForProject(handlertest::writes::projectID("Public"));
    ASSERT_EQ(runsNow.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runsNow[i].CaseExecutionProtocols, runs[i].CaseExecutionProtocols);
      EXPECT_EQ(runsNow[i].Result, runs[i].Result);
    }
    EXPECT_EQ(protocols.GetCaseExecutionProtocols(caseID("Public", row.testCase)).size(), caseRuns.size());
    EXPECT_EQ(count(site, "comment"), before.at("comment"));
    EXPECT_EQ(count(site, "todo_items"), before.at("todo_items"));
  }
}

// Checkout lists Login, so this checks the opposite direction: deleting the sequence must not pull
// its cases along. The task list of theo ends up empty because his one task was on the sequence.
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
  // Each row blocks one table and deletes the test whose own row lies there.
  struct Row {
    std::string table;  // whose row refuses to go
    std::string test;
  };
  for (const Row& row : std::vector<Row>{{"test_cases", "/testcases/Logout/"},
                                         {"test_sequences", "/testsequences/Checkout/"}}) {
    SCOPED_TRACE(row.table);
    WritesSite site;
    addRun(site, "Public");
    addRun(site, "Public", "Logout", 1);
    site.site().AddComment(caseID("Public", "Logout"), "theo", "On the case");
    // The comment on the sequence goes in through the route, so both kinds of test have a comment
    // that could get lost.
    ASSERT_EQ(site.form("theo", "PUT", "/olivia/Public/testsequences/Checkout/", "commentText=On+the+sequence")
                  .answer.status,
              200);
    site.site().Assign("theo", "mia", caseID("Public", "Logout"));
    site.site().Assign("theo", "mia", sequenceID("Public", "Checkout"));
    // The trigger makes SQLite abort when the test's own row is about to go. Whatever was deleted
    // before that point has to come back through the rollback, or the counts below differ.
    site.site().Database().Engine().Exec("CREATE TRIGGER refuse BEFORE DELETE ON " + row.table +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<std::string> tables = {"comment",       "todo_items",         "test_case_protocols",
                                             "test_case_versions", "test_sequence_versions",
                                             "test_sequence_version_test_cases"};
    std::map<std::string, int64_t> before;
    // Counted after all the setup, so the expected values already include the runs, comments and
    // tasks added above.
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
  // The empty name stands for a visitor without a login. The user root is refused like the others
  // who lack the role.
  const std::map<std::string, bool> deletes = {{"olivia", true}, {"mia", true},   {"theo", false},
                                               {"nora", false},  {"root", false}, {"", false}};
  const std::map<std::string, domain::visibility::Visibility> visibilities = {
      {"Public", domain::visibility::Public},
      {"Internal", domain::visibility::Internal},
      {"Private", domain::visibility::Private}};
  for (const auto& [user, allowed] : deletes) {
    for (const auto& [kind, visibility] : visibilities) {
      SCOPED_TRACE(user + " in " + kind);
      // Each pair of user and visibility gets a project of its own, such as "Publicmia" or
      // "PrivateVisitor". With a shared project, the first allowed delete would leave nothing for
      // the next user to try.
      const std::string project = kind + (user.empty() ? "Visitor" : user);
      site.addProject(project, visibility);
      const std::string base = "/olivia/" + project;
      // Logout is used because no sequence keeps it. Login is listed by Checkout, so even a
      // permitted delete of it would be answered with 409 and hide the result of the permission
      // check.
      EXPECT_EQ(site.form(user, "DELETE", base + "/testcases/Logout/", "").answer.status, allowed ? 303 : 403);
      EXPECT_EQ(site.form(user, "DELETE", base + "/testsequences/Other/", "").answer.status, allowed ? 303 : 403);
      EXPECT_EQ(site.storedCase(project, "Logout").has_value(), !allowed);
      EXPECT_EQ(site.storedSequence(project, "Other").has_value(), !allowed);
    }
  }
}

// Of two deletes of one test at once, one deletes it and the other finds it
// gone: 404, whether its request still found the test or not.
TEST(Delete, OfTwoDeletesAtOnceTheSecondFindsNothing) {
  WritesSite site;
  // How the two requests overlap differs from run to run, so several rounds on fresh projects give
  // the race more chances to show.
  for (int round = 0; round < 5; ++round) {
    const std::string project = "Twice" + std::to_string(round);
    site.addProject(project);
    // Both sets of headers are made before the threads start, so that just the two deletes run
    // against each other.
    const std::vector<platform::http::Headers> headers = {site.headers("mia", "application/x-www-form-urlencoded"),
                                                          site.headers("olivia", "application/x-www-form-urlencoded")};
    // Sized beforehand so that each thread writes its own element and needs no lock.
    std::vector<int> statuses(2);
    handlertest::writes::AtOnce(2, [&](int i) {
      statuses[i] = site.site().Call("DELETE", "/olivia/" + project + "/testcases/Logout/", headers[i]).status;
    });
    // Either request may win. Sorting turns 404, 303 into 303, 404, so one comparison fits both
    // outcomes.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{303, 404}));
    EXPECT_FALSE(site.storedCase(project, "Logout"));
  }
}

}  // namespace
}  // namespace vrn::web::handler::deletion
