// Which answers a cache may keep, through the real route table on a real
// database: none that a signed-in user gets, none about a project that is
// not public; the static files and what a visitor sees of a public project
// keep their caching.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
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

namespace visibility = domain::visibility;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;

constexpr char kForm[] = "application/x-www-form-urlencoded";

// olivia owns Public, Internal and Private, each with a token, the case
// Login (one run) and the sequence Checkout of it; nora is no member.
class Caching : public testing::Test {
 protected:
  void SetUp() override {
    handlertest::PageBasePath();
    site_.AddUser("olivia", "pw");
    site_.AddUser("nora", "pw");
    for (const auto& [name, vis] : {std::pair{"Public", visibility::Public}, std::pair{"Internal", visibility::Internal},
                                    std::pair{"Private", visibility::Private}}) {
      addProject(name, vis);
    }
  }

  void addProject(const std::string& name, visibility::Visibility vis) {
    const ProjectID id(ActorID("olivia"), name);
    auto p = domain::project::NewProject(name, ActorID("olivia"), "A project", vis);
    p.Token = "token-of-" + name;
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    site_.AddProject(p);
    domain::test::Case login;
    login.Name = "Login";
    login.Project = id;
    login.TestCaseVersions = {domain::test::NewTestCaseVersion(1, false, "first", "Login 1", {}, {},
                                                               domain::duration::Hour, login.ID())};
    login.TestCaseVersions[0].Steps = {{"Open", "Opens", 1}};
    site_.AddCase(login);
    domain::test::Sequence checkout = domain::test::NewTestSequence("Checkout", "Login", {}, {}, {login}, id);
    site_.AddSequence(checkout);
    domain::test::CaseExecutionProtocol run;
    run.TestVersion = TestVersionID(TestID(id, "Login", true), 1);
    run.ProtocolNr = 1;
    run.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, 0, 0);
    run.Result = domain::test::Pass;
    run.UserName = "olivia";
    run.StepProtocols = {{domain::duration::Duration(60 * platform::timeutil::kSecond), "Opens", domain::test::Pass,
                          "", true}};
    site_.Stores().protocols.AddCaseProtocol(run, {});
  }

  // The request of the user ("" a visitor), from this site.
  handlertest::Outcome serve(const std::string& user, const std::string& method, const std::string& target,
                             const std::string& body = "") {
    Headers h = user.empty() ? Headers{} : site_.SignIn(user, "pw");
    h.Add("Host", "vrn.test");
    if (method != "GET") h.Add("Content-Type", kForm);
    return site_.Serve(method, target, h, body);
  }

  handlertest::Site site_;
};

struct Route {
  std::string what, method, path, body;
  int ownerStatus;  // what olivia gets, which shows that the route does what it says
};

// Every kind of answer below a project: pages, fragments, JSON, print
// views, a PDF, the export, redirects and error pages.
const std::vector<Route>& projectRoutes() {
  static const std::vector<Route> routes = {
      {"a redirect", "GET", "", "", 303},
      {"the dashboard", "GET", "dashboard/", "", 200},
      {"a list page", "GET", "testcases/", "", 200},
      {"a list fragment", "GET", "testcases/?fragment=true", "", 200},
      {"a case page", "GET", "testcases/Login/", "", 200},
      {"a case fragment", "GET", "testcases/Login/?fragment=true", "", 200},
      {"a sequence page", "GET", "testsequences/Checkout/", "", 200},
      {"a case as JSON", "GET", "testcases/Login/json", "", 200},
      {"the protocol list as JSON", "GET", "protocols/testcases/", "", 200},
      {"a print view", "GET", "testcases/print", "", 200},
      {"a protocol page", "GET", "protocols/testcases/Login/1", "", 200},
      {"a protocol PDF", "POST", "protocols/testcases/Login/1/pdf", "protocolNr=1&testVersion=1", 200},
      {"the settings with the token", "GET", "settings/project", "", 200},
      {"the export", "POST", "settings/project/export", "", 200},
      {"a case that is not there", "GET", "testcases/Nothing/", "", 404},
      // No loader runs where the router finds no route, or none for the method.
      {"a path without a route", "GET", "no/such/page/", "", 404},
      {"a method without a route", "POST", "dashboard/", "", 405},
  };
  return routes;
}

TEST_F(Caching, NoAnswerOfAProjectThatIsNotPublicNorToASignedInUserIsStored) {
  for (const std::string user : {"olivia", "nora", ""}) {
    for (const std::string project : {"Public", "Internal", "Private"}) {
      const bool mayStore = user.empty() && project == "Public";
      for (const auto& route : projectRoutes()) {
        const auto out = serve(user, route.method, "/olivia/" + project + "/" + route.path, route.body);
        SCOPED_TRACE((user.empty() ? "a visitor" : user) + " on " + project + ": " + route.what + " (" +
                     std::to_string(out.answer.status) + ")");
        EXPECT_EQ(out.answer.headers.Get("Cache-Control"), mayStore ? std::nullopt : std::optional("no-store"));
        if (user == "olivia") {
          EXPECT_EQ(out.answer.status, route.ownerStatus);
        }
      }
    }
  }
}

// Outside the projects the same holds for the user: every page, redirect
// and error page is his alone. The static files are the same for all.
TEST_F(Caching, TheSiteIsStoredOnlyForVisitorsAndTheStaticFilesForAll) {
  enum Kept { ForVisitors, ForAll, ForNone };
  struct Case {
    std::string what, method, target;
    Kept kept;
  };
  for (const auto& c : std::vector<Case>{
           {"the project list", "GET", "/explore/projects", ForVisitors},
           {"a redirect", "GET", "/explore/", ForVisitors},
           {"a profile", "GET", "/users/olivia", ForVisitors},
           {"the profile settings", "GET", "/users/olivia/settings", ForVisitors},
           {"the system settings", "GET", "/settings", ForVisitors},
           {"the markdown preview", "POST", "/markdown", ForVisitors},
           {"an unknown container", "GET", "/nobody/Shop/", ForVisitors},
           {"a path without a route", "GET", "/no/such/route/at/all", ForVisitors},
           // Read alike with those below a project that is not public.
           {"a path without a route below a project that is not there", "GET", "/olivia/Nothing/no/such/page",
            ForNone},
           {"a style sheet", "GET", "/static/css/frame.css", ForAll},
       }) {
    for (const std::string user : {"olivia", ""}) {
      SCOPED_TRACE((user.empty() ? "a visitor" : user) + ": " + c.what);
      const auto out = serve(user, c.method, c.target, "text=*hello*");
      EXPECT_LT(out.answer.status, 500);
      const bool mayStore = c.kept == ForAll || (c.kept == ForVisitors && user.empty());
      EXPECT_EQ(out.answer.headers.Get("Cache-Control"), mayStore ? std::nullopt : std::optional("no-store"));
    }
  }
}

// A handler that fails has its answer replaced by the failure page, which
// is marked again: the user's, and the private project's, stay uncached.
TEST_F(Caching, TheFailurePageOfAPrivateAnswerIsNotStoredEither) {
  site_.Database().Engine().Exec("DROP TABLE todo_items");
  for (const auto& [user, project, mayStore] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"olivia", "Public", false}, {"olivia", "Private", false}, {"", "Public", true}}) {
    SCOPED_TRACE(user + " on " + project);
    const auto out = serve(user, "GET", "/olivia/" + project + "/testcases/Login/");
    EXPECT_EQ(out.answer.status, 500);
    EXPECT_EQ(out.answer.headers.Get("Cache-Control"), mayStore ? std::nullopt : std::optional("no-store"));
  }
}

}  // namespace
}  // namespace vrn::web::routing
