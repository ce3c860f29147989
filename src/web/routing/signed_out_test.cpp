// What a request that comes without a signed-in user is answered, through
// the real route table: the refusal it always got, with "signInNeeded:
// true" beside it, so that a page whose session has ended (a restart of the
// server, a sign-out in another tab) can tell that from any other refusal.
// The same refusal to a signed-in user carries no such header.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

namespace test = domain::test;
using domain::id::ActorID;

constexpr char kPassword[] = "a password";
constexpr char kForm[] = "application/x-www-form-urlencoded";
constexpr char kJSON[] = "application/json";

// olivia owns the public project Shop (the case Login, the sequence
// Checkout) and the private project Vault; nora is signed in and no member.
class SignedOut : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::string name : {"olivia", "nora"}) {
      site_.AddUser(domain::user::New(name, name, name + "@example.org", false), kPassword);
    }
    for (const auto& [name, visibility] : {std::pair{"Shop", domain::visibility::Public},
                                           std::pair{"Vault", domain::visibility::Private}}) {
      auto p = domain::project::NewProject(name, ActorID("olivia"), "", visibility);
      p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
      site_.AddProject(p);
    }
    const auto shop = domain::id::ProjectID(ActorID("olivia"), "Shop");
    test::Case login = test::NewTestCase("Login", "Signing in", {}, {}, {}, domain::duration::Duration(), shop);
    login.TestCaseVersions.front().Steps = {test::Step{"Open the page", "It opens", 1}};
    site_.AddCase(login);
    test::Sequence checkout = test::NewTestSequence("Checkout", "Buying", {}, {}, {login}, shop);
    site_.AddSequence(checkout);
    site_.AddComment(login.ID(), "olivia", "First");
    nora_ = site_.SignIn("nora", kPassword).Get("Cookie").value_or("");
  }

  handlertest::Outcome send(const std::string& cookie, const std::string& method, const std::string& target,
                            const std::string& contentType = kForm, const std::string& body = "") {
    platform::http::Headers h{{"Host", "vrn.test"}, {"Content-Type", contentType}};
    if (!cookie.empty()) h.Add("Cookie", cookie);
    return site_.Serve(method, target, h, body);
  }

  handlertest::Site site_;
  std::string nora_;
};

TEST_F(SignedOut, RefusalsOfAVisitorSaySigningInMayHelp) {
  const std::string kase = "/olivia/Shop/testcases/Login";
  const std::string sequence = "/olivia/Shop/testsequences/Checkout";
  // The cookie of a session that an earlier run of the server signed: its
  // name is another one's, so it is read as no cookie at all.
  const std::string earlier = "User-Session2001111=MTIzNA";
  struct Case {
    std::string name, cookie, method, target, contentType, body;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"a step of a case run", "", "POST", kase + "/execute", kForm, "step=0&duration={}&fragment=true", 500},
           {"a case run saved after a restart", earlier, "POST", kase + "/execute", kForm,
            "step=2&duration={}&fragment=true", 500},
           {"a sequence run saved", "", "PUT", sequence + "/execute", kForm, "seqProtocol=&fragment=true", 500},
           {"an upload", "", "POST", kase + "/execute/upload", kForm, "uploadName=a.png&uploadSrc=", 500},
           {"a comment", "", "PUT", kase + "/", kForm, "commentText=Hi&fragment=true", 403},
           {"a comment changed", "", "PUT", "/olivia/Shop/comment", kForm, "commentId=1&commentText=Hi", 403},
           {"a case edit", "", "PUT", kase + "/update", kJSON, "{}", 403},
           {"a new case", "", "POST", "/olivia/Shop/testcases/save", kJSON, "{}", 403},
           {"the project settings", "", "POST", "/olivia/Shop/settings/project", kForm, "inputName=Shop", 403},
           {"a page of a private project", "", "GET", "/olivia/Vault/testcases/?fragment=true", kForm, "", 403},
           {"a task ticked", earlier, "PUT", "/dashboard/tasks/opened", kJSON, "0", 400},
           {"a sign-out", "", "POST", "/signout", kForm, "", 400},
       }) {
    SCOPED_TRACE(c.name);
    const auto out = send(c.cookie, c.method, c.target, c.contentType, c.body);
    EXPECT_EQ(out.answer.status, c.status) << out.answer.body;
    EXPECT_EQ(out.answer.headers.Get("signInNeeded").value_or(""), "true");
  }
}

TEST_F(SignedOut, RefusalsOfASignedInUserDoNot) {
  struct Case {
    std::string name, method, target, contentType, body;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"a page of a private project", "GET", "/olivia/Vault/testcases/?fragment=true", kForm, "", 403},
           {"a case edit", "PUT", "/olivia/Shop/testcases/Login/update", kJSON, "{}", 403},
           {"another's comment changed", "PUT", "/olivia/Shop/comment", kForm, "commentId=1&commentText=Hi", 403},
       }) {
    SCOPED_TRACE(c.name);
    const auto out = send(nora_, c.method, c.target, c.contentType, c.body);
    EXPECT_EQ(out.answer.status, c.status) << out.answer.body;
    EXPECT_EQ(out.answer.headers.Get("signInNeeded"), std::nullopt);
  }
}

// Signing out lands by what the page says (static/js/session.js): a page
// that a visitor is refused names its public view, and a project's frame
// says whether visitors see the project, so that nothing is asked that
// would be refused. Each page as its signed-in user gets it.
TEST_F(SignedOut, PagesSayWhereASignOutMayLand) {
  site_.AddUser(domain::user::New("ada", "ada", "ada@example.org", true), kPassword);
  auto hidden = domain::user::New("hana", "hana", "hana@example.org", false);
  hidden.IsShownPublic = false;
  site_.AddUser(hidden, kPassword);
  const std::string olivia = site_.SignIn("olivia", kPassword).Get("Cookie").value_or("");
  const std::string ada = site_.SignIn("ada", kPassword).Get("Cookie").value_or("");
  const std::string hana = site_.SignIn("hana", kPassword).Get("Cookie").value_or("");
  // Whether the project's frame carries data-public; none without a frame.
  const auto publicFrame = [](const std::string& body) -> std::optional<bool> {
    const auto at = body.find(R"(id="project-frame")");
    if (at == std::string::npos) return std::nullopt;
    const std::string tag = body.substr(at, body.find('>', at) - at);
    return std::regex_search(tag, std::regex(R"(\sdata-public(\s|$))"));
  };
  const auto publicView = [](const std::string& body) -> std::optional<std::string> {
    const auto at = body.find(R"( data-public-view=")");
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + std::string(R"( data-public-view=")").size();
    return body.substr(from, body.find('"', from) - from);
  };
  struct Case {
    std::string target, cookie;
    std::optional<std::string> view;  // none: a visitor sees the page itself
    std::optional<bool> publicProject;  // none: no project frame
  };
  for (const auto& c : std::vector<Case>{
           {"/olivia/Shop/testcases/Login/", olivia, std::nullopt, true},
           {"/olivia/Shop/dashboard/", olivia, std::nullopt, true},
           {"/olivia/Vault/dashboard/", olivia, std::nullopt, false},
           {"/olivia/Shop/testcases/Login/edit", olivia, "./", true},
           {"/olivia/Shop/testsequences/new", olivia, "./", true},
           {"/olivia/Shop/settings/project", olivia, "../", true},
           {"/olivia/Vault/settings/project", olivia, "../", false},
           {"/dashboard/tasks/opened", olivia, "/", std::nullopt},
           {"/projects/new", olivia, "/", std::nullopt},
           {"/groups/new", olivia, "/", std::nullopt},
           {"/settings", ada, "/", std::nullopt},
           {"/explore/projects", olivia, std::nullopt, std::nullopt},
           {"/users/olivia", olivia, std::nullopt, std::nullopt},
           {"/users/hana", hana, "/", std::nullopt},
       }) {
    SCOPED_TRACE(c.target);
    const auto out = send(c.cookie, "GET", c.target);
    ASSERT_EQ(out.answer.status, 200) << out.answer.body;
    EXPECT_EQ(publicView(out.answer.body), c.view);
    EXPECT_EQ(publicFrame(out.answer.body), c.publicProject);
  }
}

// A cookie that no longer reads (signed with a key of an earlier run of the
// server) is dropped with its refusal; the refusal says so as well.
TEST_F(SignedOut, ACookieThatNoLongerReadsIsDroppedAsASession) {
  const std::string cookie = nora_.substr(0, nora_.find('=') + 1) + "c2lnbmVkIGVsc2V3aGVyZQ";
  const auto out = send(cookie, "PUT", "/olivia/Shop/testcases/Login/", kForm, "commentText=Hi&fragment=true");
  EXPECT_EQ(out.answer.status, 400);
  EXPECT_EQ(handlertest::PageTitle(out.answer), "Invalid cookie!");
  EXPECT_EQ(out.answer.headers.Get("signInNeeded").value_or(""), "true");
}

}  // namespace
}  // namespace vrn::web::routing
