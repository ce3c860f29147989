// Reports of builds through the real route table over a real database.

#include "web/handler/ci_integration/ci_integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/names.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::ci_integration {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::project::Project;
using domain::project::RoleName;
using domain::project::Variant;
using domain::project::Version;

// Tasks as "case Login" or "version 2.0", with " (done)" when done, oldest first.
using Tasks = std::map<std::string, std::vector<std::string>>;

test::SUTVersions sut(const std::vector<std::string>& names) {
  test::SUTVersions out;
  for (const auto& n : names) out[n] = Version{n, {Variant{"Default"}}};
  return out;
}

// A run of a case version for a SUT version with its result.
struct CaseRun {
  std::string testCase;
  int caseVersion;
  std::string version;
  test::Result result;
};

// owen, mara, tess, sue, adam and gina, and the group qa-team. A project of
// addProject knows the SUT versions 1.0 and 1.1 (variant Default each) and
// holds the cases Login (1.0 and 1.1), Logout (1.0) and Legacy, whose
// version 1 lists 1.0 and whose newest version 2 lists 1.1 instead.
class CISite {
 public:
  CISite() {
    handlertest::PageBasePath();
    for (const char* name : {"owen", "mara", "tess", "sue", "adam", "gina"}) site_.AddUser(name, "pw");
    site_.AddGroup(domain::group::NewGroup("qa-team", "", domain::visibility::Public, {}));
  }

  // With the members and their roles; by default owen as Owner, mara as
  // Manager, tess as Tester and sue as Supervisor.
  Project addProject(const std::string& name, const ActorID& owner = ActorID("owen"),
                     const std::map<std::string, std::string>& members = {
                         {"owen", "Owner"}, {"mara", "Manager"}, {"tess", "Tester"}, {"sue", "Supervisor"}}) {
    Project p = domain::project::NewProject(name, owner, "", domain::visibility::Private);
    p.EditVersions() = sut({"1.0", "1.1"});
    for (const auto& [user, role] : members) p.AddMember(ActorID(user), RoleName(role));
    site_.AddProject(p);
    addCase(p, "Login", {"1.0", "1.1"});
    addCase(p, "Logout", {"1.0"});
    test::Case legacy = addCase(p, "Legacy", {"1.0"});
    legacy.TestCaseVersions.insert(
        legacy.TestCaseVersions.begin(),
        test::NewTestCaseVersion(2, false, "Moved on", "", {}, sut({"1.1"}), {}, legacy.ID()));
    site_.AddCase(legacy);
    return p;
  }

  test::Case addCase(const Project& p, const std::string& name, const std::vector<std::string>& versions) {
    test::Case c = test::NewTestCase(name, "", {}, {}, sut(versions), {}, p.ID());
    site_.AddCase(c);
    return c;
  }

  void run(const Project& p, const CaseRun& r) {
    test::CaseExecutionProtocol protocol;
    protocol.TestVersion = domain::id::TestVersionID(TestID(p.ID(), r.testCase, true), r.caseVersion);
    protocol.ProtocolNr = ++protocols_;
    protocol.SUTVersion = r.version;
    protocol.SUTVariant = "Default";
    protocol.ExecutionDate = platform::timeutil::Time::NowRoundedToSecond();
    protocol.Result = r.result;
    site_.Stores().protocols.AddCaseProtocol(protocol, test::CaseVersion{});
  }

  // The body with "{token}" replaced by the project's token and "{TOKEN}"
  // by the token in upper case.
  static std::string withToken(std::string body, const Project& p) {
    std::string upper = p.Token;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const auto& [mark, token] : {std::pair{std::string("{token}"), p.Token}, std::pair{std::string("{TOKEN}"), upper}}) {
      for (auto at = body.find(mark); at != std::string::npos; at = body.find(mark)) body.replace(at, mark.size(), token);
    }
    return body;
  }

  handlertest::Outcome report(const Project& p, const std::string& body) {
    return site_.Serve("POST", target(p), headers(), withToken(body, p));
  }
  platform::http::Result reportAtOnce(const Project& p, const std::string& body) const {
    return site_.Call("POST", target(p), headers(), withToken(body, p));
  }

  // The project's stored SUT versions, as "1.0(Default)".
  std::vector<std::string> versions(const Project& p) {
    std::vector<std::string> out;
    const auto stored = site_.Stores().projects.Get(p.ID());
    for (const auto& [name, v] : stored->Versions()) {
      std::string variants;
      for (const auto& variant : v.Variants) variants += (variants.empty() ? "" : ",") + variant.Name;
      out.push_back(name + "(" + variants + ")");
    }
    return out;
  }

  // Every user's tasks of the project.
  Tasks tasks(const Project& p) {
    Tasks out;
    for (const char* user : {"owen", "mara", "tess", "sue", "adam", "gina"}) {
      auto list = site_.Stores().tasks.Get(user).Tasks;
      std::reverse(list.begin(), list.end());
      for (const auto& item : list) {
        if (item.ProjectID != p.ID()) continue;
        out[user].push_back((item.Reference.Type == domain::task::SUTVersion ? "version " : "case ") +
                            item.Reference.ID + (item.Done ? " (done)" : ""));
      }
    }
    return out;
  }
  std::vector<ActorID> authors(const Project& p, const std::string& user) {
    std::vector<ActorID> out;
    for (const auto& item : site_.Stores().tasks.Get(user).Tasks) {
      if (item.ProjectID == p.ID()) out.push_back(item.Author);
    }
    return out;
  }
  void closeVersionTask(const Project& p, const std::string& user, const std::string& version) {
    auto list = site_.Stores().tasks.Get(user);
    list.SetTasksToDone(p.ID(), domain::task::SUTVersionAssignment, domain::task::SUTVersion, version);
    site_.Stores().tasks.Add(list);
  }

  handlertest::Site& site() { return site_; }

 private:
  static std::string target(const Project& p) { return "/" + p.Owner.Actor() + "/" + p.Name + "/ci"; }
  static platform::http::Headers headers() { return {{"Content-Type", "application/json"}}; }

  handlertest::Site site_;
  int protocols_ = 0;
};

std::string body(const std::string& version) { return R"({"Version":")" + version + R"(","Token":"{token}"})"; }

const std::vector<std::string> kKnown = {"1.0(Default)", "1.1(Default)"};
const std::string kLongest(domain::id::MaxNameBytes(domain::id::NameKind::SUTVersion), 'v');
const Tasks kTestersOf10 = {{"tess", {"case Login", "case Logout"}}};

TEST(CIIntegration, AnswersAndTasksOfAReport) {
  struct Row {
    std::string what;
    std::string body;
    std::vector<CaseRun> runs;  // in the order they were stored
    int status;
    std::vector<std::string> versions;
    Tasks tasks;
  };
  CISite site;
  int round = 0;
  for (const Row& row : std::vector<Row>{
           {"all pass", body("1.0"), {{"Login", 1, "1.0", test::Pass}, {"Logout", 1, "1.0", test::PartiallySuccessful}},
            200, kKnown, kTestersOf10},
           {"one fails", body("1.0"), {{"Login", 1, "1.0", test::Pass}, {"Logout", 1, "1.0", test::Fail}}, 400, kKnown,
            kTestersOf10},
           {"none run", body("1.0"), {}, 404, kKnown, kTestersOf10},
           {"one not run, the other failed", body("1.0"), {{"Login", 1, "1.0", test::Fail}}, 404, kKnown, kTestersOf10},
           {"only the newest run counts",
            body("1.0"),
            {{"Login", 1, "1.0", test::Pass}, {"Login", 1, "1.0", test::Fail}, {"Logout", 1, "1.0", test::Pass}},
            400, kKnown, kTestersOf10},
           {"a later pass makes up for a fail",
            body("1.0"),
            {{"Login", 1, "1.0", test::Fail}, {"Login", 1, "1.0", test::Pass}, {"Logout", 1, "1.0", test::Pass}},
            200, kKnown, kTestersOf10},
           {"a newer run for another version hides nothing",
            body("1.0"),
            {{"Login", 1, "1.0", test::Fail}, {"Login", 1, "1.1", test::Pass}, {"Logout", 1, "1.0", test::Pass}},
            400, kKnown, kTestersOf10},
           {"not assessed does not pass",
            body("1.0"),
            {{"Login", 1, "1.0", test::NotAssessed}, {"Logout", 1, "1.0", test::Pass}},
            400, kKnown, kTestersOf10},
           {"not applicable does not pass",
            body("1.0"),
            {{"Login", 1, "1.0", test::NotApplicable}, {"Logout", 1, "1.0", test::Pass}},
            400, kKnown, kTestersOf10},
           {"a case that only an older version applies to plays no part",
            body("1.0"),
            {{"Login", 1, "1.0", test::Pass}, {"Logout", 1, "1.0", test::Pass}, {"Legacy", 1, "1.0", test::Fail}},
            200, kKnown, kTestersOf10},
           {"a run of an older case version counts",
            body("1.1"),
            {{"Login", 1, "1.1", test::Pass}, {"Legacy", 1, "1.1", test::Fail}},
            400, kKnown, {{"tess", {"case Legacy", "case Login"}}}},
           // No case lists a new version: nothing was run for it, so it has not passed.
           {"a new version", body("2.0"), {}, 404, {"1.0(Default)", "1.1(Default)", "2.0(Default)"},
            {{"mara", {"version 2.0"}}}},
           {"a version no case lists, with a passing run of a case",
            body("2.0"),
            {{"Login", 1, "2.0", test::Pass}, {"Logout", 1, "2.0", test::Pass}},
            404, {"1.0(Default)", "1.1(Default)", "2.0(Default)"}, {{"mara", {"version 2.0"}}}},
           {"keys in any letter case", R"({"version":"2.0","TOKEN":"{token}"})", {}, 404,
            {"1.0(Default)", "1.1(Default)", "2.0(Default)"}, {{"mara", {"version 2.0"}}}},
           {"only the first JSON value", body("2.0") + R"({"Version":"3.0","Token":"{token}"})", {}, 404,
            {"1.0(Default)", "1.1(Default)", "2.0(Default)"}, {{"mara", {"version 2.0"}}}},
           {"a wrong token", R"({"Version":"2.0","Token":"0123456789abcdef0123456789abcdef"})", {}, 403, kKnown, {}},
           {"the token in upper case", R"({"Version":"2.0","Token":"{TOKEN}"})", {}, 403, kKnown, {}},
           {"the token and more", R"({"Version":"2.0","Token":"{token}0"})", {}, 403, kKnown, {}},
           {"an empty token", R"({"Version":"2.0","Token":""})", {}, 403, kKnown, {}},
           {"no token", R"({"Version":"2.0"})", {}, 403, kKnown, {}},
           {"an empty version", body(""), {}, 400, kKnown, {}},
           {"a blank version", body(" \\t"), {}, 400, kKnown, {}},
           {"no version", R"({"Token":"{token}"})", {}, 400, kKnown, {}},
           // A new version's name is bounded like every SUT version name.
           {"a new version of the longest name", body(kLongest), {}, 404,
            {"1.0(Default)", "1.1(Default)", kLongest + "(Default)"}, {{"mara", {"version " + kLongest}}}},
           {"a new version of a name one byte longer", body(kLongest + "v"), {}, 400, kKnown, {}},
           {"a wrong token and no version", R"({"Token":"ffffffffffffffffffffffffffffffff"})", {}, 403, kKnown, {}},
       }) {
    SCOPED_TRACE(row.what);
    const Project p = site.addProject("Row" + std::to_string(++round));
    for (const CaseRun& r : row.runs) site.run(p, r);
    const auto out = site.report(p, row.body);
    EXPECT_EQ(out.answer.status, row.status);
    EXPECT_EQ(out.answer.body, "");
    EXPECT_EQ(site.versions(p), row.versions);
    EXPECT_EQ(site.tasks(p), row.tasks);
    EXPECT_EQ(out.log.find(p.Token), std::string::npos) << out.log;
  }
}

// A version stored by an earlier release under a longer name than a new
// one may have is still reported: nothing is added, the testers get it.
TEST(CIIntegration, AVersionStoredUnderALongerNameIsReportedAsBefore) {
  CISite site;
  const std::string legacy(300, 'w');
  const Project p = site.addProject("Legacy");
  site.site().Stores().projects.SaveVersions(p.ID(), sut({"1.0", "1.1", legacy}));
  site.addCase(p, "Wide", {legacy});
  site.run(p, {"Wide", 1, legacy, test::Pass});
  const auto out = site.report(p, body(legacy));
  EXPECT_EQ(out.answer.status, 200) << out.log;
  EXPECT_EQ(site.versions(p), (std::vector<std::string>{"1.0(Default)", "1.1(Default)", legacy + "(Default)"}));
  EXPECT_EQ(site.tasks(p), (Tasks{{"tess", {"case Wide"}}}));
}

// A project made without a token takes no report, not even one without a token.
TEST(CIIntegration, AProjectWithoutATokenTakesNoReport) {
  CISite site;
  Project p = domain::project::NewProject("Tokenless", ActorID("owen"), "", domain::visibility::Public);
  p.Token = "";
  site.site().AddProject(p);
  for (const std::string& body : {std::string(R"({"Version":"2.0","Token":""})"), std::string(R"({"Version":"2.0"})")}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(site.report(p, body).answer.status, 403);
  }
  EXPECT_EQ(site.versions(p), std::vector<std::string>{});
}

// A body that is no JSON object of texts is a mistake of the client; its
// answer and its log leave out the body, which may hold the token.
TEST(CIIntegration, AnUnreadableReportChangesNothing) {
  CISite site;
  const Project p = site.addProject("Unreadable");
  for (const std::string& b : {std::string(""), std::string("Version=2.0&Token={token}"),
                               std::string(R"({"Version":2,"Token":"{token}"})"),
                               std::string(R"({"Version":"2.0","Token":["{token}"]})"), std::string(R"(["2.0"])"),
                               std::string(R"({"Version":"2.0","Token":"{token})")}) {
    SCOPED_TRACE(b);
    const auto out = site.report(p, b);
    EXPECT_EQ(out.answer.status, 400);
    EXPECT_EQ(handlertest::PageTitle(out.answer), "The report could not be read.");
    EXPECT_EQ(out.answer.body.find(p.Token), std::string::npos);
    EXPECT_EQ(out.log.find(p.Token), std::string::npos) << out.log;
  }
  EXPECT_EQ(site.versions(p), kKnown);
  EXPECT_EQ(site.tasks(p), Tasks{});
}

// The tasks a project's reports hand out, one report after the other.
TEST(CIIntegration, ReportsHandOutTasksInTurn) {
  CISite site;
  const Project p = site.addProject("Turns");
  const auto step = [&](const std::string& version, int status, const Tasks& tasks) {
    EXPECT_EQ(site.report(p, body(version)).answer.status, status);
    EXPECT_EQ(site.tasks(p), tasks);
  };
  {
    SCOPED_TRACE("a new version goes to the managers, once");
    step("2.0", 404, {{"mara", {"version 2.0"}}});
    SCOPED_TRACE("known now, and still listed by no case");
    step("2.0", 404, {{"mara", {"version 2.0"}}});
    EXPECT_EQ(site.versions(p), (std::vector<std::string>{"1.0(Default)", "1.1(Default)", "2.0(Default)"}));
  }
  site.addCase(p, "Search", {"2.0"});
  {
    SCOPED_TRACE("the testers wait for the manager");
    step("2.0", 404, {{"mara", {"version 2.0"}}});
    site.closeVersionTask(p, "mara", "2.0");
    step("2.0", 404, {{"mara", {"version 2.0 (done)"}}, {"tess", {"case Search"}}});
  }
  {
    SCOPED_TRACE("then nothing more is handed out, and new versions are not added");
    step("2.0", 404, {{"mara", {"version 2.0 (done)"}}, {"tess", {"case Search"}}});
    step("3.0", 404, {{"mara", {"version 2.0 (done)"}}, {"tess", {"case Search"}}});
    EXPECT_EQ(site.versions(p), (std::vector<std::string>{"1.0(Default)", "1.1(Default)", "2.0(Default)"}));
  }
}

// A new version's task goes to each member whose role is Manager, and to
// no one else: a project with only its owner gets none. Without a Manager
// the next report hands the version's cases to the members whose role is
// Tester at once.
TEST(CIIntegration, ANewVersionGoesToTheMembersWhoseRoleIsManager) {
  struct Row {
    std::string name;
    std::map<std::string, std::string> members;
    Tasks first, second;
  };
  for (const auto& [name, members, first, second] : std::vector<Row>{
           {"Alone", {{"owen", "Owner"}}, {}, {}},
           {"Led", {{"owen", "Owner"}, {"sue", "Supervisor"}}, {}, {}},
           {"Unmanaged", {{"owen", "Owner"}, {"sue", "Supervisor"}, {"tess", "Tester"}}, {}, {{"tess", {"case Search"}}}},
           {"Managed",
            {{"owen", "Owner"}, {"mara", "Manager"}, {"adam", "Manager"}, {"tess", "Tester"}},
            {{"mara", {"version 2.0"}}, {"adam", {"version 2.0"}}},
            {{"mara", {"version 2.0"}}, {"adam", {"version 2.0"}}}},
       }) {
    SCOPED_TRACE(name);
    CISite site;
    const Project p = site.addProject(name, ActorID("owen"), members);
    EXPECT_EQ(site.report(p, body("2.0")).answer.status, 404);
    EXPECT_EQ(site.tasks(p), first);
    EXPECT_EQ(site.versions(p), (std::vector<std::string>{"1.0(Default)", "1.1(Default)", "2.0(Default)"}));
    site.addCase(p, "Search", {"2.0"});
    EXPECT_EQ(site.report(p, body("2.0")).answer.status, 404);
    EXPECT_EQ(site.tasks(p), second);
  }
}

// Only the project's own tasks count: in another owner's project of the
// same name tess holds a case task and mara an open task for the version
// 1.2, and neither keeps tess from her task here.
TEST(CIIntegration, TasksOfAnotherProjectOfTheSameNameDoNotCount) {
  CISite site;
  const Project other = site.addProject("Same", ActorID("gina"));
  ASSERT_EQ(site.report(other, body("1.2")).answer.status, 404);
  site.site().Assign("tess", "gina", TestID(other.ID(), "Login", true));
  ASSERT_EQ(site.tasks(other), (Tasks{{"mara", {"version 1.2"}}, {"tess", {"case Login"}}}));

  const Project p = site.addProject("Same");
  ASSERT_TRUE(site.site().Stores().projects.AddVersion(p.ID(), Version{"1.2", {Variant{"Default"}}}));
  site.addCase(p, "Search", {"1.2"});
  EXPECT_EQ(site.report(p, body("1.2")).answer.status, 404);
  EXPECT_EQ(site.tasks(p), (Tasks{{"tess", {"case Search"}}}));
}

// A group's project names its first member who may edit the project as
// the author of its tasks: adam (a manager) may not, gina (its owner) may.
TEST(CIIntegration, AGroupsProjectNamesAMemberAsAuthor) {
  CISite site;
  const Project p =
      site.addProject("Kit", ActorID("qa-team"), {{"adam", "Manager"}, {"gina", "Owner"}, {"tess", "Tester"}});
  EXPECT_EQ(site.report(p, body("2.0")).answer.status, 404);
  EXPECT_EQ(site.report(p, body("1.0")).answer.status, 404);
  EXPECT_EQ(site.tasks(p), (Tasks{{"adam", {"version 2.0"}}, {"tess", {"case Login", "case Logout"}}}));
  for (const char* user : {"adam", "tess"}) {
    for (const ActorID& author : site.authors(p, user)) EXPECT_EQ(author, ActorID("gina")) << user;
  }
}

// A store that cannot be read answers 500 with the empty body, never a
// result: neither the cases nor their runs (what the runs keep for a
// build's report) may read as "none".
TEST(CIIntegration, AFailingReadIsOurFailureNotAResult) {
  for (const std::string table : {"test_cases", "case_version_reports"}) {
    SCOPED_TRACE(table);
    CISite site;
    const Project p = site.addProject("Shop");
    site.site().Database().Engine().Exec("ALTER TABLE " + table + " RENAME TO away");
    const auto out = site.report(p, body("1.0"));
    EXPECT_EQ(out.answer.status, 500);
    EXPECT_EQ(out.answer.body, "");
    EXPECT_EQ(out.log.find(p.Token), std::string::npos) << out.log;
    site.site().Database().Engine().Exec("ALTER TABLE away RENAME TO " + table);
    EXPECT_EQ(site.versions(p), kKnown);
  }
}

// Without such a member the report fails before anything is stored.
TEST(CIIntegration, AGroupsProjectWithoutAnEditorFailsTheReport) {
  CISite site;
  const Project p = site.addProject("Orphan", ActorID("qa-team"), {{"adam", "Manager"}, {"tess", "Tester"}});
  const auto out = site.report(p, body("2.0"));
  EXPECT_EQ(out.answer.status, 500);
  EXPECT_EQ(out.answer.body, "");
  EXPECT_NE(out.log.find("has no member who may edit it"), std::string::npos) << out.log;
  EXPECT_EQ(out.log.find(p.Token), std::string::npos) << out.log;
  EXPECT_EQ(site.versions(p), kKnown);
  EXPECT_EQ(site.tasks(p), Tasks{});
}

// Reports that arrive together add a new version once and hand out each
// task once: to the manager for a new version, to the tester for a known one.
TEST(CIIntegration, ReportsAtOnceHandOutEachTaskOnce) {
  CISite site;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [version, tasks] : {std::pair{std::string("2.0"), Tasks{{"mara", {"version 2.0"}}}},
                                         std::pair{std::string("1.0"), kTestersOf10}}) {
      const Project p = site.addProject("Round" + std::to_string(round) + "-" + version);
      std::vector<int> statuses(4);
      handlertest::writes::AtOnce(4, [&](int i) { statuses[i] = site.reportAtOnce(p, body(version)).status; });
      EXPECT_EQ(statuses, (std::vector<int>{404, 404, 404, 404}));
      EXPECT_EQ(site.tasks(p), tasks);
      EXPECT_EQ(site.versions(p).size(), version == "2.0" ? 3u : 2u);
    }
  }
}

}  // namespace
}  // namespace vrn::web::handler::ci_integration
