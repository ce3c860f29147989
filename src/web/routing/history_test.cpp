// What is stored stays as it was: writes that do not target a stored case
// version, sequence version or protocol leave every read of it as it was,
// through the real route table on a real database.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/timeutil/time.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;

const ProjectID kShop{ActorID("alice"), "Shop"};
constexpr char kOldVersions[] =
    R"({"1.0":{"Name":"1.0","Variants":[{"Name":"A"},{"Name":"B"}]},"2.0":{"Name":"2.0","Variants":[{"Name":"A"}]}})";
constexpr char kWithout20[] = R"({"1.0":{"Name":"1.0","Variants":[{"Name":"A"},{"Name":"B"}]}})";
constexpr char kWithoutB[] =
    R"({"1.0":{"Name":"1.0","Variants":[{"Name":"A"}]},"2.0":{"Name":"2.0","Variants":[{"Name":"A"}]}})";

project::Version sut(const std::string& name, const std::vector<std::string>& variants) {
  project::Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(project::Variant{n});
  return v;
}

TestID caseID(const std::string& name) { return TestID(kShop, name, true); }
TestID sequenceID(const std::string& name) { return TestID(kShop, name, false); }

// alice's public project Shop with the SUT versions 1.0 (A, B) and 2.0 (A).
// Login has two versions: 1 on 2.0 A, 2 on 1.0 A and B and on 2.0 A; Logout
// one on 1.0 B. The sequence Smoke lists both; Login's run 1 (version 2,
// 2.0 A) failed, and Smoke's run 1 holds Login's run 2 and Logout's run 1.
class History : public testing::Test {
 protected:
  void SetUp() override {
    handlertest::PageBasePath();
    site_.AddUser("alice", "pw");
    project::Project p = project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
    p.Token = "the-token";
    p.EditVersions() = {{"1.0", sut("1.0", {"A", "B"})}, {"2.0", sut("2.0", {"A"})}};
    p.AddMember(ActorID("alice"), project::RoleName("Owner"));
    site_.AddProject(p);

    test::Case login;
    login.Name = "Login";
    login.Project = kShop;
    login.TestCaseVersions = {
        test::NewTestCaseVersion(2, false, "both", "Login 2", {}, {{"1.0", sut("1.0", {"A", "B"})}, {"2.0", sut("2.0", {"A"})}},
                                 domain::duration::Hour, login.ID()),
        test::NewTestCaseVersion(1, false, "first", "Login 1", {}, {{"2.0", sut("2.0", {"A"})}},
                                 domain::duration::Hour, login.ID())};
    for (auto& v : login.TestCaseVersions) v.Steps = {{"Open", "Opens", 1}};
    site_.AddCase(login);
    test::Case logout;
    logout.Name = "Logout";
    logout.Project = kShop;
    logout.TestCaseVersions = {test::NewTestCaseVersion(1, false, "first", "Logout 1", {}, {{"1.0", sut("1.0", {"B"})}},
                                                        domain::duration::Hour, logout.ID())};
    site_.AddCase(logout);
    test::Sequence smoke = test::NewTestSequence("Smoke", "Both", {}, {}, {login, logout}, kShop);
    site_.AddSequence(smoke);

    addRun(caseID("Login"), 2, 1, "2.0", test::Fail);
    addRun(caseID("Login"), 2, 2, "1.0", test::Pass);
    addRun(caseID("Logout"), 1, 1, "1.0", test::Pass);
    test::SequenceExecutionProtocol run;
    run.TestVersion = TestVersionID(sequenceID("Smoke"), 1);
    run.ProtocolNr = 1;
    run.SUTVersion = "1.0";
    run.SUTVariant = "A";
    run.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 12, 0, 0);
    run.Result = test::Pass;
    run.CaseExecutionProtocols = {ProtocolID(TestVersionID(caseID("Login"), 2), 2),
                                  ProtocolID(TestVersionID(caseID("Logout"), 1), 1)};
    site_.Stores().protocols.AddSequenceProtocol(run, {});
    alice_ = site_.SignIn("alice", "pw");
    alice_.Add("Host", "vrn.test");
  }

  void addRun(const TestID& c, int version, int nr, const std::string& sutVersion, test::Result result) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(c, version);
    p.ProtocolNr = nr;
    p.SUTVersion = sutVersion;
    p.SUTVariant = "A";
    p.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, nr, 0);
    p.Result = result;
    p.UserName = "alice";
    p.StepProtocols = {{domain::duration::Duration(60 * platform::timeutil::kSecond), "Opens", result, "", true}};
    site_.Stores().protocols.AddCaseProtocol(p, {});
  }

  handlertest::Outcome serve(const std::string& method, const std::string& target, const std::string& type = "",
                             const std::string& body = "") {
    Headers h = alice_;
    if (!type.empty()) h.Add("Content-Type", type);
    return site_.Serve(method, "/alice/Shop/" + target, h, body);
  }

  // Every answer that shows a stored version or protocol, status and body.
  // The comment form names a new writing each time it is shown; that id is
  // the one part of a page that no stored record makes.
  std::map<std::string, std::string> reads() {
    const std::string form = "application/x-www-form-urlencoded";
    static const std::regex commentRun(R"re(name="runID" value="[0-9a-f]{32}")re");
    std::map<std::string, std::string> out;
    auto keep = [&](const std::string& what, const handlertest::Outcome& o) {
      out[what] = std::to_string(o.answer.status) + "\n" +
                  std::regex_replace(o.answer.body, commentRun, R"(name="runID" value="new")");
    };
    for (const std::string page : {"testcases/Login/", "testcases/Login/?version=1", "testcases/Logout/",
                                   "testcases/Login/history", "testcases/Login/edit", "testcases/Login/json",
                                   "testcases/Login/print?version=2", "testcases/json", "testsequences/Smoke/",
                                   "testsequences/Smoke/json", "testsequences/Smoke/print", "testsequences/json",
                                   "dashboard/",
                                   "dashboard/?variant=B", "protocols/testcases/Login/1",
                                   "protocols/testsequences/Smoke/1", "protocols/testcases/Login",
                                   "protocols/testsequences/Smoke"}) {
      keep(page, serve("GET", page));
    }
    keep("pdf", serve("POST", "protocols/testcases/Login/1/pdf", form, "protocolNr=1&testVersion=2"));
    keep("sequence pdf", serve("POST", "protocols/testsequences/Smoke/1/pdf", form, "protocolNr=1&testVersion=1"));
    keep("export", serve("POST", "settings/project/export", form));
    return out;
  }

  // The stored records, as the stores read them.
  struct Stored {
    std::optional<test::Case> login, logout;
    std::optional<test::Sequence> smoke;
    std::vector<test::CaseExecutionProtocol> caseRuns;
    std::vector<test::SequenceExecutionProtocol> sequenceRuns;
  };
  Stored stored() {
    auto s = site_.Stores();
    return {s.cases.Get(caseID("Login")), s.cases.Get(caseID("Logout")), s.sequences.Get(sequenceID("Smoke")),
            s.protocols.GetCaseExecutionProtocolsForProject(kShop),
            s.protocols.GetSequenceExecutionProtocolsForProject(kShop)};
  }
  void expectSame(const Stored& got, const Stored& want) {
    ASSERT_TRUE(got.login && got.logout && got.smoke);
    ASSERT_EQ(got.login->TestCaseVersions.size(), want.login->TestCaseVersions.size());
    for (std::size_t i = 0; i < want.login->TestCaseVersions.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got.login->TestCaseVersions[i].Versions, want.login->TestCaseVersions[i].Versions);
      EXPECT_EQ(got.login->TestCaseVersions[i].Description, want.login->TestCaseVersions[i].Description);
    }
    EXPECT_EQ(got.logout->TestCaseVersions.front().Versions, want.logout->TestCaseVersions.front().Versions);
    ASSERT_EQ(got.smoke->SequenceVersions.size(), 1u);
    EXPECT_EQ(got.smoke->SequenceVersions[0].SequenceInfo.Versions, want.smoke->SequenceVersions[0].SequenceInfo.Versions);
    ASSERT_EQ(got.smoke->SequenceVersions[0].Cases.size(), 2u);
    EXPECT_EQ(got.smoke->SequenceVersions[0].Cases[0].TestCaseVersions.front().Versions,
              want.smoke->SequenceVersions[0].Cases[0].TestCaseVersions.front().Versions);
    EXPECT_EQ(got.caseRuns.size(), want.caseRuns.size());
    ASSERT_EQ(got.sequenceRuns.size(), want.sequenceRuns.size());
    EXPECT_EQ(got.sequenceRuns[0].CaseExecutionProtocols, want.sequenceRuns[0].CaseExecutionProtocols);
  }

  handlertest::Site site_;
  Headers alice_;
};

// The SUT versions and variants that a stored case version lists stay with
// it when the project drops them, by the SUT version write or a whole
// project save: every read shows the stored versions as before, and once
// the project has them again, every page is as it was.
TEST_F(History, ProjectsThatDropSUTVersionsChangeNoStoredVersion) {
  struct Row {
    std::string what, body;
  };
  for (const auto& [what, body] : std::vector<Row>{{"a SUT version", kWithout20}, {"a variant", kWithoutB}, {"all", "{}"}}) {
    SCOPED_TRACE(what);
    const auto pagesBefore = reads();
    const Stored before = stored();
    ASSERT_EQ(before.login->TestCaseVersions.front().Versions.size(), 2u);

    ASSERT_EQ(serve("POST", "versions", "application/json", body).answer.status, 200);
    expectSame(stored(), before);
    const auto pagesWithout = reads();
    for (const std::string page : {"testcases/Login/", "testcases/Login/?version=1", "testcases/Logout/",
                                   "testcases/Login/history", "testcases/Login/json", "testcases/Login/print?version=2",
                                   "testcases/json", "testsequences/Smoke/json", "testsequences/Smoke/print",
                                   "testsequences/json", "protocols/testcases/Login/1", "protocols/testsequences/Smoke/1",
                                   "pdf", "sequence pdf"}) {
      EXPECT_EQ(pagesWithout.at(page), pagesBefore.at(page)) << page;
    }

    // The old map back, and the project as a whole saved again.
    ASSERT_EQ(serve("POST", "versions", "application/json", kOldVersions).answer.status, 200);
    auto p = site_.Stores().projects.Get(kShop);
    ASSERT_TRUE(p);
    site_.Stores().projects.Add(*p);
    expectSame(stored(), before);
    const auto pagesAfter = reads();
    for (const auto& [page, answer] : pagesBefore) EXPECT_EQ(pagesAfter.at(page), answer) << page;
  }

  // Login's newest version still applies to 2.0, whose run failed.
  const std::string report = R"({"Version":"2.0","Token":"the-token"})";
  EXPECT_EQ(site_.Serve("POST", "/alice/Shop/ci", {{"Content-Type", "application/json"}}, report).answer.status, 400);
}

// A sequence protocol that lost one of its case protocols is not shown as a
// shorter run: its page, its PDF and its JSON answer as for a protocol that
// is not stored. Deleting the sequence leaves the case protocols of its
// runs whole.
TEST_F(History, SequenceRunsAnswerWholeOrNotAtAll) {
  const auto before = reads();
  ASSERT_EQ(before.at("protocols/testsequences/Smoke/1").substr(0, 4), "200\n");
  site_.Database().Engine().Exec(
      "DELETE FROM test_case_protocols WHERE test_case = (SELECT id FROM test_cases WHERE name = 'Logout')");

  const auto page = serve("GET", "protocols/testsequences/Smoke/1");
  EXPECT_EQ(page.answer.status, 404);
  EXPECT_EQ(handlertest::PageTitle(page.answer), "The protocol you requestsed doesn&#39;t exist");
  const auto pdf = serve("POST", "protocols/testsequences/Smoke/1/pdf", "application/x-www-form-urlencoded",
                         "protocolNr=1&testVersion=1");
  EXPECT_EQ(pdf.answer.status, 400);  // the PDF's own answer to a number no protocol has
  EXPECT_EQ(handlertest::PageTitle(pdf.answer), "Protocol not found");
  EXPECT_EQ(serve("GET", "protocols/testsequences/Smoke").answer.body, "null");
  EXPECT_TRUE(site_.Stores().protocols.GetSequenceExecutionProtocols(sequenceID("Smoke")).empty());

  const auto loginRun = serve("GET", "protocols/testcases/Login/2");
  ASSERT_EQ(loginRun.answer.status, 200);
  ASSERT_EQ(serve("DELETE", "testsequences/Smoke/", "application/x-www-form-urlencoded").answer.status, 303);
  EXPECT_EQ(serve("GET", "protocols/testcases/Login/2").answer.body, loginRun.answer.body);
  EXPECT_EQ(site_.Stores().protocols.GetCaseExecutionProtocols(caseID("Login")).size(), 2u);
}

}  // namespace
}  // namespace vrn::web::routing
