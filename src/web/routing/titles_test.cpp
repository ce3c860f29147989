// The browser tab's title of every page, through the real route table with
// the repository's templates: a project's pages name the page before the
// project, the site's pages before the site. A page of a project's tabs
// writes the same title into its root's data-page-title, in the full page
// and as a fragment, which brings no <title> of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/timeutil/time.h"
#include "web/handlertest/handlertest.h"
#include "web/slugs/slugs.h"

namespace vrn::web::routing {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;

constexpr char kPassword[] = "a password";
// The id has to agree with the project SetUp stores (owner olivia, name Shop) and with the
// "/olivia/Shop" paths the tests request.
const ProjectID kShop(ActorID("olivia"), "Shop");

// Gives the text of the first title element, up to the next "<". A page without one gives nullopt,
// which differs from an empty title, so a fragment that brought "<title></title>" would still be
// caught. The text is compared as it stands, with no entity decoded.
std::optional<std::string> documentTitle(const std::string& html) {
  static const std::regex title("<title>([^<]*)</title>");
  std::smatch m;
  if (!std::regex_search(html, m, title)) return std::nullopt;
  return m[1].str();
}

// Every data-page-title of the page, in order.
std::vector<std::string> pageTitles(const std::string& html) {
  // The re delimiter is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string there.
  static const std::regex attribute(R"re(data-page-title="([^"]*)")re");
  std::vector<std::string> out;
  // The iterator points into html, which outlives the loop; the matches are copied out as strings,
  // so the result does not depend on the page.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), attribute); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

// olivia owns the public project Shop with the case Login (two steps), the
// sequence Checkout of Login, and a stored run of each; she is an
// administrator, so that the registration form opens for her too.
class Titles : public testing::Test {
 protected:
  // The site is filled through its stores, not through requests. SignIn comes last, as it needs
  // the user stored above under the same password.
  void SetUp() override {
    site_.AddUser(domain::user::New("Olivia Owner", "olivia", "olivia@example.org", true), kPassword);
    auto p = domain::project::NewProject("Shop", ActorID("olivia"), "A project", domain::visibility::Public);
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    site_.AddProject(p);
    test::Case login = test::NewTestCase("Login", "Signing in", {}, {}, {}, domain::duration::Duration(), kShop);
    // The steps are set before login is handed to AddCase and copied into the sequence's list
    // below; a later change to this local would not reach that copy. Their number matters: two
    // steps are what make the first page of a run read "Step 1 / 2".
    login.TestCaseVersions.front().Steps = {{"Open the page", "It opens", 1}, {"Sign in", "It greets", 2}};
    site_.AddCase(login);
    test::Sequence checkout = test::NewTestSequence("Checkout", "Buying", {}, {}, {login}, kShop);
    site_.AddSequence(checkout);

    test::CaseExecutionProtocol run;
    // The last argument of TestID tells a case (true) from a sequence (false); the sequence's run
    // below passes false. Both runs are number 1 of version 1, which is what the
    // "/protocols/.../1" addresses ask for.
    run.TestVersion = TestVersionID(TestID(kShop, "Login", true), 1);
    run.ProtocolNr = 1;
    run.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, 0, 0);
    run.Result = test::Pass;
    // One entry for each of Login's two steps, in their order.
    run.StepProtocols = {{{}, "", test::Pass, "", true}, {{}, "", test::Pass, "", true}};
    site_.Stores().protocols.AddCaseProtocol(run, {});
    test::SequenceExecutionProtocol sequenceRun;
    sequenceRun.TestVersion = TestVersionID(TestID(kShop, "Checkout", false), 1);
    sequenceRun.ProtocolNr = 1;
    sequenceRun.ExecutionDate = run.ExecutionDate;
    sequenceRun.Result = test::Pass;
    // The sequence's run holds no copy of the case's run but names it by version and number, so
    // these must match the run stored above.
    sequenceRun.CaseExecutionProtocols = {ProtocolID(run.TestVersion, 1)};
    site_.Stores().protocols.AddSequenceProtocol(sequenceRun, {});

    olivia_ = site_.SignIn("olivia", kPassword);
    olivia_.Add("Host", "vrn.test");
  }

  // Serves one request as olivia. The headers are copied first, so a form's content type or an
  // extra cookie does not leak into the next request of the same test.
  handlertest::Outcome serve(const std::string& method, const std::string& target, const std::string& body = "",
                             const std::string& cookie = "") {
    Headers h = olivia_;
    if (!body.empty()) h.Add("Content-Type", "application/x-www-form-urlencoded");
    // Set replaces the header, so the session cookie is read back and the extra cookies are joined
    // to it, as in "<session>; type=testcases; selected=Login". Replacing it alone would drop the
    // sign-in.
    if (!cookie.empty()) h.Set("Cookie", h.Get("Cookie").value_or("") + "; " + cookie);
    return site_.Serve(method, target, h, body);
  }

  // A new fixture object is made for each TEST_F, so the tests here share neither site nor
  // session.
  handlertest::Site site_;
  Headers olivia_;
};

// Runs one table of pages, each requested in full and, where tab is set, a second time as a
// fragment.
TEST_F(Titles, EveryPageNamesItselfBeforeItsProjectOrTheSite) {
  const std::string shop = "/olivia/Shop";
  // Steps are posted counting from 0 while the title counts from 1: step=0 is answered with "Step
  // 1 / 2". The duration is an encoded "{}".
  const std::string stepOne = "step=0&duration=%7B%7D&version=1";
  // With both steps behind it, step=2 has no further step to show and is answered with the
  // summary. The protocol of the two visited steps travels as JSON in a form field, so it must be
  // URL-encoded.
  const std::string summary =
      "step=2&duration=%7B%7D&version=1&caseProtocol=" +
      slugs::URLEncode(R"({"StepProtocols":[{"Result":1,"Visited":true},{"Result":3,"Visited":true}]})");
  struct Case {
    std::string method, target;
    std::string title;
    bool tab;  // a page of the project's tabs, which comes as a fragment too
    std::string body = "", cookie = "";
  };
  // The print page of protocols takes its selection from cookies: the same address is titled
  // "Login · Protocols · Shop" with selected=Login and plain "Protocols · Shop" without it. Rows
  // that leave out body and cookie get the empty defaults.
  for (const auto& c : std::vector<Case>{
           {"GET", shop + "/dashboard/", "Dashboard · Shop", true},
           {"GET", shop + "/testcases/", "Test cases · Shop", true},
           {"GET", shop + "/testcases/new", "New test case · Shop", true},
           {"GET", shop + "/testcases/Login/", "Login · Test cases · Shop", true},
           {"GET", shop + "/testcases/Login/edit", "Edit · Login · Test cases · Shop", true},
           {"GET", shop + "/testcases/Login/history", "History · Login · Test cases · Shop", true},
           {"GET", shop + "/testcases/Login/execute", "Run · Login · Shop", true},
           {"POST", shop + "/testcases/Login/execute", "Step 1 / 2 · Login · Shop", true, stepOne},
           {"POST", shop + "/testcases/Login/execute", "Summary · Login · Shop", true, summary},
           {"GET", shop + "/testsequences/", "Test sequences · Shop", true},
           {"GET", shop + "/testsequences/new", "New test sequence · Shop", true},
           {"GET", shop + "/testsequences/Checkout/", "Checkout · Test sequences · Shop", true},
           {"GET", shop + "/testsequences/Checkout/edit", "Edit · Checkout · Test sequences · Shop", true},
           {"GET", shop + "/testsequences/Checkout/history", "History · Checkout · Test sequences · Shop", true},
           {"GET", shop + "/testsequences/Checkout/execute", "Run · Checkout · Shop", true},
           {"GET", shop + "/protocols/", "Protocols · Shop", true},
           {"GET", shop + "/protocols/testcases/Login/1", "Protocol 1 · Login · Protocols · Shop", true},
           {"GET", shop + "/protocols/testsequences/Checkout/1", "Protocol 1 · Checkout · Protocols · Shop", true},
           {"GET", shop + "/protocols/testcases/print", "Login · Protocols · Shop", true, "",
            "type=testcases; selected=Login"},
           {"GET", shop + "/protocols/testsequences/print", "Checkout · Protocols · Shop", true, "",
            "type=testsequences; selected=Checkout"},
           {"GET", shop + "/protocols/testcases/print", "Protocols · Shop", true},
           {"GET", shop + "/members/", "Members · Shop", true},
           {"GET", shop + "/settings/project", "Project · Settings · Shop", true},
           {"GET", shop + "/settings/permission", "Permissions · Settings · Shop", true},
           {"GET", shop + "/testcases/print", "Test cases · Shop", false},
           {"GET", shop + "/testcases/Login/print", "Login · Test cases · Shop", false},
           {"GET", shop + "/testsequences/print", "Test sequences · Shop", false},
           {"GET", shop + "/testsequences/Checkout/print", "Checkout · Test sequences · Shop", false},
           {"GET", "/about", "About · Verantis", false},
           {"GET", "/register", "Register · Verantis", false},
           {"GET", "/projects/new", "New project · Verantis", false},
           {"GET", "/groups/new", "New group · Verantis", false},
           {"GET", "/explore/projects", "Projects · Verantis", false},
           {"GET", "/explore/users", "Users · Verantis", false},
           {"GET", "/explore/groups", "Groups · Verantis", false},
           {"GET", "/users/olivia", "Olivia Owner · Verantis", false},
           {"GET", "/users/olivia/settings", "Profile settings · Verantis", false},
           {"GET", "/settings", "System settings · Verantis", false},
           {"GET", "/dashboard/tasks/opened", "Tasks · Verantis", false},
       }) {
    SCOPED_TRACE(c.method + " " + c.target + (c.cookie.empty() ? "" : " with " + c.cookie));
    const auto full = serve(c.method, c.target, c.body, c.cookie);
    // The status is checked first because an answer of another status says nothing about the
    // page's title. ASSERT leaves the whole test, so the rows after a failing one are not run; the
    // body and log are printed to explain it.
    ASSERT_EQ(full.answer.status, 200) << full.answer.body << full.log;
    EXPECT_EQ(documentTitle(full.answer.body), c.title);
    if (!c.tab) {
      EXPECT_THAT(pageTitles(full.answer.body), ::testing::IsEmpty());
      continue;
    }
    // Comparing the whole list also demands that the attribute occurs exactly once; a second one
    // in a nested element would fail here.
    EXPECT_EQ(pageTitles(full.answer.body), std::vector<std::string>{c.title});
    // The targets in the table carry no query, so they become, for example,
    // "/olivia/Shop/members/?fragment=true"; the "&" serves a row that brings a query of its own.
    // For the POST rows the flag stays in the address and the form in the body.
    const std::string fragment = c.target + (c.target.find('?') == std::string::npos ? "?" : "&") + "fragment=true";
    const auto part = serve(c.method, fragment, c.body, c.cookie);
    ASSERT_EQ(part.answer.status, 200) << part.answer.body << part.log;
    // nullopt means no title element at all, not an empty one.
    EXPECT_EQ(documentTitle(part.answer.body), std::nullopt);
    EXPECT_EQ(pageTitles(part.answer.body), std::vector<std::string>{c.title});
  }
}

// The settings pages swap their tab in place from its own address, which
// brings the title of the settings page it belongs to.
TEST_F(Titles, SettingsTabsBringTheirPagesTitle) {
  for (const auto& [target, title] : std::vector<std::pair<std::string, std::string>>{
           {"/olivia/Shop/settings/project/async/tab", "Project · Settings · Shop"},
           {"/olivia/Shop/settings/permission/async/tab", "Permissions · Settings · Shop"},
       }) {
    SCOPED_TRACE(target);
    // The tab's own address is requested without fragment=true, and still has to carry the title
    // exactly once.
    const auto out = serve("GET", target);
    ASSERT_EQ(out.answer.status, 200) << out.answer.body << out.log;
    EXPECT_EQ(pageTitles(out.answer.body), std::vector<std::string>{title});
  }
}

}  // namespace
}  // namespace vrn::web::routing
