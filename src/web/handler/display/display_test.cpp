// The case and sequence pages through the real route table over a real
// database, with the repository's template files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "domain/color/color.h"
#include "domain/comment/comment.h"
#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/request.h"
#include "platform/testutil/testutil.h"
#include "web/handler/display/display.h"
#include "web/middleware/keys.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::display {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Version;
using domain::project::Variant;
using platform::http::Headers;
using platform::http::Result;
using ::testing::HasSubstr;
using ::testing::Not;

// One password for all users: SetUp stores it with each account and signIn sends the same one.
constexpr char kPassword[] = "a password";

// A case version with SUT versions and an estimated duration.
test::CaseVersion caseVersion(int nr, const test::Case& c, test::SUTVersions versions, domain::duration::Duration d,
                              std::string description = "") {
  // The version takes its test's ID from the case, so the caller must set the case's name and
  // project before calling this.
  test::CaseVersion v = test::NewTestCaseVersion(nr, false, "version " + std::to_string(nr), description, {},
                                                 std::move(versions), d, c.ID());
  // Exactly one step per version. The step count of a sequence therefore equals the number of its
  // cases, which the test of the sequence page relies on.
  v.Steps = {test::Step{"Open the page", "The page opens", 1}};
  return v;
}

// An empty list gives a SUT version without variants, as v3 has in the projects below.
Version sut(const std::string& name, const std::vector<std::string>& variants) {
  Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(Variant{n});
  return v;
}

// Three projects of olivia, one per visibility, each with mia as manager,
// theo as tester and cora as author, who may create cases and sequences but
// edit none; nora and root (an administrator) are no members.
// Each project holds the case "Login" in three versions, the case "Logout"
// and the sequence "Checkout" of both cases in two versions.
class Pages : public testing::Test {
 protected:
  static void SetUpTestSuite() { handlertest::PageBasePath(); }

  // The order matters: the projects refer to users as owner and members, and signing in needs the
  // stored account. It all runs again for each test, so a test may change the data freely.
  void SetUp() override {
    for (const auto& [name, admin] : std::vector<std::pair<std::string, bool>>{
             {"olivia", false}, {"mia", false}, {"theo", false}, {"cora", false}, {"nora", false}, {"root", true}}) {
      site_.AddUser(domain::user::New("Display " + name, name, name + "@example.org", admin), kPassword);
    }
    for (const auto& [name, vis] : std::vector<std::pair<std::string, domain::visibility::Visibility>>{
             {"Public", domain::visibility::Public},
             {"Internal", domain::visibility::Internal},
             {"Private", domain::visibility::Private}}) {
      addProject(name, vis);
    }
    for (const std::string name : {"olivia", "mia", "theo", "cora", "nora", "root"}) sessions_[name] = signIn(name);
  }

  void addProject(const std::string& name, domain::visibility::Visibility vis) {
    auto p = domain::project::NewProject(name, ActorID("olivia"), "A project", vis);
    // The three versions cover two variants, one variant and none. Login lists v1 with x and y and
    // v2 with x, Logout lists v1 with y and v3, so the two share only v1 with y.
    p.EditVersions() = {{"v1", sut("v1", {"x", "y"})}, {"v2", sut("v2", {"x"})}, {"v3", sut("v3", {})}};
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    p.AddMember(ActorID("mia"), domain::project::RoleName("Manager"));
    p.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
    // Only the three permissions named here are granted. The role separates creating from editing,
    // which the roles of the other members do not do: a manager has both and a tester neither.
    domain::project::Permissions author;
    author.DisplayProject = author.CreateCase = author.CreateSequence = true;
    p.EditRoles()[domain::project::RoleName("Author")] = domain::project::Role{domain::project::RoleName("Author"), author};
    p.AddMember(ActorID("cora"), domain::project::RoleName("Author"));
    site_.AddProject(p);
    // Kept so that the tests can search the pages for the token, which must not appear there.
    token_[name] = p.Token;

    test::Case login;
    login.Name = "Login";
    login.Project = p.ID();
    // Counts down because versions are stored newest first: version 3 ends up at the front and is
    // the one a page shows when the request names none.
    for (int nr = 3; nr >= 1; --nr) {
      login.TestCaseVersions.push_back(
          caseVersion(nr, login, {{"v1", sut("v1", {"x", "y"})}, {"v2", sut("v2", {"x"})}},
                      domain::duration::NewDuration(1, 40, 0), "Login version " + std::to_string(nr)));
    }
    site_.AddCase(login);
    test::Case logout;
    logout.Name = "Logout";
    logout.Project = p.ID();
    logout.TestCaseVersions.push_back(caseVersion(1, logout, {{"v1", sut("v1", {"y"})}, {"v3", sut("v3", {})}},
                                                  domain::duration::NewDuration(2, 30, 0)));
    site_.AddCase(logout);

    // The sequence starts with version 1, which holds Login alone. Version 2 with both cases is
    // inserted before it, so the two versions differ in duration and in the SUT versions they
    // apply to.
    test::Sequence checkout = test::NewTestSequence("Checkout", "Buy", {}, {}, {login}, p.ID());
    checkout.SequenceVersions.insert(checkout.SequenceVersions.begin(),
                                     test::NewTestSequenceVersion(2, false, "both", "Buy twice", {}, {login, logout},
                                                                  checkout.ID()));
    site_.AddSequence(checkout);
  }

  Headers signIn(const std::string& name) { return site_.SignIn(name, kPassword); }

  // A GET as the user; "" is a visitor.
  Result get(const std::string& user, const std::string& target) {
    // Looking up a name that was never signed in would insert empty headers, and the request would
    // silently run as a visitor's. Use only the names from SetUp.
    const auto out = site_.Serve("GET", target, user.empty() ? Headers{} : sessions_[user]);
    // Only the log of the latest request is kept; each call overwrites it.
    log_ = out.log;
    return out.answer;
  }

  handlertest::Site site_;
  std::map<std::string, Headers> sessions_;
  // The token of each project, by the project's name.
  std::map<std::string, std::string> token_;
  std::string log_;
};

// The shown version of a test page: its data-version.
std::string shownVersion(const std::string& body) {
  // Matches only the pages that show a test, not forms or histories, and captures the digits of
  // the version. An error page has no match, so the function returns an empty string for it.
  static const std::regex version(R"re(data-page="test(?:case|sequence)-show"[^>]*data-version="(\d+)")re");
  std::smatch m;
  return std::regex_search(body, m, version) ? m[1].str() : "";
}

TEST_F(Pages, PermissionsByRoleAndVisibility) {
  const std::vector<std::string> reading = {"/testcases/Login/", "/testcases/Login/history",
                                            "/testsequences/Checkout/", "/testsequences/Checkout/history"};
  const std::vector<std::string> creating = {"/testcases/new", "/testsequences/new"};
  const std::vector<std::string> editing = {"/testcases/Login/edit", "/testsequences/Checkout/edit"};
  const std::vector<std::string> projects = {"Public", "Internal", "Private"};
  // The statuses in the projects Public, Internal and Private.
  using Statuses = std::vector<int>;
  struct Case {
    std::string user;
    Statuses read, create, edit;
  };
  // The three places stand for Public, Internal and Private. An administrator who is no member
  // gets the same as any other signed-in outsider: he reads the first two projects and is refused
  // the private one.
  const Statuses all = {200, 200, 200}, none = {403, 403, 403}, notPrivate = {200, 200, 403};
  for (const auto& [user, read, create, edit] : std::vector<Case>{
           {"olivia", all, all, all},
           {"mia", all, all, all},
           {"theo", all, none, none},
           {"cora", all, all, none},
           {"nora", notPrivate, none, none},
           {"root", notPrivate, none, none},
           {"", {200, 403, 403}, none, none},
       }) {
    // The index picks both the project and the expected status, so the list of projects and the
    // status lists must stay in the same order. In all, 7 users visit 8 paths in each of 3
    // projects, 168 requests.
    for (std::size_t i = 0; i < projects.size(); ++i) {
      for (const auto& [paths, want] :
           {std::pair{reading, read[i]}, std::pair{creating, create[i]}, std::pair{editing, edit[i]}}) {
        for (const auto& path : paths) {
          const std::string target = "/olivia/" + projects[i] + path;
          SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + target);
          const Result r = get(user, target);
          EXPECT_EQ(r.status, want);
          // The title shows that the refusal is the error page about permissions and not some
          // other answer that happens to have the same status.
          if (want == 403) {
            EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
          }
        }
      }
    }
  }
}

// Whom a project shows nothing (a visitor of one that is not public, a
// non-member of a private one) learns nothing of its tests: a known and an
// unknown case, sequence or protocol both answer 403. Who sees the project
// gets the page, or 404 for what it does not have.
TEST_F(Pages, AHiddenProjectAnswersAnUnknownTestAsAKnownOne) {
  struct Target {
    std::string known, unknown;
    int member, viewer;  // the known one's status for a member, for a non-member who sees the project
  };
  // The protocol targets are 404 even when the test is known, since no run is stored here.
  // Executing needs more than reading, so an outsider who sees the project gets 403 for a known
  // test, while a tester gets 200.
  const std::vector<Target> targets = {
      {"/testcases/Login/", "/testcases/Nope/", 200, 200},
      {"/testsequences/Checkout/history", "/testsequences/Nope/history", 200, 200},
      {"/testcases/Login/json", "/testcases/Nope/json", 200, 200},
      {"/protocols/testcases/Login/1", "/protocols/testcases/Nope/1", 404, 404},  // Login has no run 1
      {"/protocols/testsequences/Checkout/1", "/protocols/testsequences/Nope/1", 404, 404},
      {"/testcases/Login/execute", "/testcases/Nope/execute", 200, 403},
      {"/testsequences/Checkout/execute", "/testsequences/Nope/execute", 200, 403},
  };
  for (const std::string user : {"olivia", "theo", "nora", ""}) {
    for (const std::string project : {"Public", "Internal", "Private"}) {
      const bool member = user == "olivia" || user == "theo";
      // A visitor sees only the public project, and a signed-in outsider sees all but the private
      // one. Members are never shut out.
      const bool hidden = (user.empty() && project != "Public") || (user == "nora" && project == "Private");
      for (const Target& t : targets) {
        for (const bool known : {true, false}) {
          const std::string target = "/olivia/" + project + (known ? t.known : t.unknown);
          SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + target);
          // The order of the conditions is the rule under test: being hidden comes before being
          // unknown, and that before the role. So nora gets 404 for executing an unknown case in
          // Public, 403 for a known one, and 403 for both in Private.
          const int want = hidden ? 403 : !known ? 404 : member ? t.member : t.viewer;
          const Result r = get(user, target);
          EXPECT_EQ(r.status, want);
          if (want == 403) {
            EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
          }
        }
      }
    }
  }
}

TEST_F(Pages, VersionsOfTheCasePage) {
  struct Case {
    std::string version;
    int status;
    std::string shown;
  };
  // Versions run from 1 to 3, and an empty value means the newest. The plus sign is sent as %2B
  // because a bare one in a query stands for a space. The last number does not fit into 32 bits
  // and must be refused, not wrapped into a valid version.
  for (const auto& [version, status, shown] : std::vector<Case>{
           {"", 200, "3"},
           {"1", 200, "1"},
           {"%2B2", 200, "2"},  // "+2"
           {"3", 200, "3"},
           {"0", 400, ""},
           {"4", 400, ""},
           {"-1", 400, ""},
           {"abc", 400, ""},
           {"99999999999", 400, ""},
       }) {
    SCOPED_TRACE("version=" + version);
    const Result r = get("theo", "/olivia/Public/testcases/Login/?version=" + version);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(shownVersion(r.body), shown);
    // The description differs per version, so this proves that the content belongs to the version
    // and not just the number in the attribute.
    if (status == 200) {
      EXPECT_THAT(r.body, HasSubstr("Login version " + shown));
    }
    if (status == 400) {
      EXPECT_EQ(handlertest::PageTitle(r), "Invalid testcase version.");
    }
  }
}

TEST_F(Pages, EditFormsOpenOnlyOnTheNewestVersion) {
  struct Case {
    std::string target;
    int status;
    std::string title;
  };
  // Naming the newest version is the same as naming none: 3 for Login, 2 for Checkout. The last
  // two rows are show pages for contrast: there version 1 opens although it is old, and 3 fails
  // because Checkout has only two versions.
  for (const auto& [target, status, title] : std::vector<Case>{
           {"/testcases/Login/edit", 200, ""},
           {"/testcases/Login/edit?version=3", 200, ""},
           {"/testcases/Login/edit?version=2", 400, "Invalid testcase version."},
           {"/testcases/Login/edit?version=x", 400, "Invalid testcase version."},
           {"/testsequences/Checkout/edit", 200, ""},
           {"/testsequences/Checkout/edit?version=2", 200, ""},
           {"/testsequences/Checkout/edit?version=1", 400, "Invalid test sequence version."},
           {"/testsequences/Checkout/?version=3", 400, "Invalid test sequence version."},
           {"/testsequences/Checkout/?version=1", 200, ""},
       }) {
    SCOPED_TRACE(target);
    const Result r = get("mia", "/olivia/Public" + target);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(handlertest::PageTitle(r), title);
  }
  // The form opens filled with the values of the stored case.
  EXPECT_THAT(get("mia", "/olivia/Public/testcases/Login/edit").body, HasSubstr(R"(value="Login")"));
}

TEST_F(Pages, FullPageAndFragment) {
  for (const std::string path : {"/testcases/Login/", "/testcases/Login/history", "/testcases/Login/edit",
                                 "/testcases/new", "/testsequences/Checkout/", "/testsequences/Checkout/history",
                                 "/testsequences/Checkout/edit", "/testsequences/new"}) {
    SCOPED_TRACE(path);
    const Result full = get("olivia", "/olivia/Internal" + path);
    EXPECT_EQ(full.status, 200);
    EXPECT_THAT(full.body, HasSubstr("<html"));
    EXPECT_THAT(full.body, HasSubstr(R"(id="project-frame")"));
    EXPECT_THAT(full.body, HasSubstr(R"(id="project-tabs")"));
    EXPECT_THAT(full.body, HasSubstr(R"(id="navbar-user")"));

    // Several spellings of true must work alike; they are the ones a boolean parser commonly
    // takes.
    for (const std::string yes : {"true", "1", "t", "True"}) {
      const Result fragment = get("olivia", "/olivia/Internal" + path + "?fragment=" + yes);
      EXPECT_EQ(fragment.status, 200);
      EXPECT_THAT(fragment.body, Not(HasSubstr("<html")));
      EXPECT_THAT(fragment.body, Not(HasSubstr("project-frame")));
      // The open-ended prefix covers the pages of cases and of sequences at once.
      EXPECT_THAT(fragment.body, HasSubstr("data-page=\"test"));
    }
    // A value that is not a recognised boolean counts as false: the answer is the full page and
    // not an error.
    EXPECT_THAT(get("olivia", "/olivia/Internal" + path + "?fragment=yes").body, HasSubstr("<html"));
  }
  // A fragment's error is the dialog that the page puts over itself.
  const Result refused = get("theo", "/olivia/Internal/testcases/new?fragment=true");
  EXPECT_EQ(refused.status, 403);
  // Where the body holds no error page, value_or supplies a default one, so the check does not
  // read an empty optional.
  EXPECT_TRUE(handlertest::ReadErrorPage(refused.body).value_or(handlertest::ErrorPage{}).modal);
}

TEST_F(Pages, SequencePageSumsItsCases) {
  // No version is named, so this is version 2, the one with both cases.
  const Result newest = get("theo", "/olivia/Public/testsequences/Checkout/");
  ASSERT_EQ(newest.status, 200);
  // 1 h 40 min and 2 h 30 min: the minutes carry into a fifth hour.
  EXPECT_THAT(newest.body, HasSubstr(R"(<dd id="test-duration">4 h 10 min</dd>)"));
  // v1 with x and y, v2 with x against v1 with y and v3: only v1 with y is left.
  EXPECT_THAT(newest.body, HasSubstr(R"(<span class="fw-semibold">v1</span> <span class="badge text-bg-light border">y</span></div>)"));
  // Each of these is listed by just one of the two cases: v2 by Login, v3 by Logout. A sequence
  // applies only where all its cases do.
  EXPECT_THAT(newest.body, Not(HasSubstr(R"(<span class="fw-semibold">v2</span>)")));
  EXPECT_THAT(newest.body, Not(HasSubstr(R"(<span class="fw-semibold">v3</span>)")));
  // One step from each of the two cases.
  EXPECT_THAT(newest.body, HasSubstr(R"(<dd id="sequence-step-count">2</dd>)"));

  // Version 1 holds Login alone, so nothing narrows it: the duration is Login's own and v2 with x
  // is back.
  const Result first = get("theo", "/olivia/Public/testsequences/Checkout/?version=1");
  EXPECT_THAT(first.body, HasSubstr(R"(<dd id="test-duration">1 h 40 min</dd>)"));
  EXPECT_THAT(first.body, HasSubstr(R"(<span class="fw-semibold">v2</span> <span class="badge text-bg-light border">x</span></div>)"));
}

// What the case page shows of people and of the project.
TEST_F(Pages, NamesOnlyAndNoToken) {
  const domain::id::TestID login(ProjectID(ActorID("olivia"), "Public"), "Login", true);
  site_.Assign("theo", "mia", login);
  // One author is a member and the other is not; the public project shows the comments of both.
  for (const std::string author : {"mia", "nora"}) site_.AddComment(login, author, "Comment of " + author);

  struct Case {
    std::string user;
    int editControls;  // the edit buttons of comments the user wrote
  };
  // The edit button depends on who wrote the comment, not on the role: the owner of the project
  // wrote none and gets none, while nora gets one without being a member.
  for (const auto& [user, editControls] :
       std::vector<Case>{{"mia", 1}, {"nora", 1}, {"olivia", 0}, {"", 0}}) {
    SCOPED_TRACE(user.empty() ? "a visitor" : user);
    const Result r = get(user, "/olivia/Public/testcases/Login/");
    ASSERT_EQ(r.status, 200) << r.body;
    // All accounts have an address in this domain, so its absence shows that no address of a
    // tester, an author or a member reached the page.
    EXPECT_THAT(r.body, Not(HasSubstr("example.org")));
    EXPECT_THAT(r.body, Not(HasSubstr(token_["Public"])));
    EXPECT_THAT(r.body, HasSubstr(R"(data-tester="theo">Display theo</span>)"));
    EXPECT_THAT(r.body, HasSubstr("Display mia</span>"));
    EXPECT_THAT(r.body, HasSubstr("Display nora</span>"));
    std::size_t count = 0;
    // Counts the occurrences by searching on from one character behind the last hit until find
    // reports none.
    for (std::size_t at = r.body.find("data-comment-edit"); at != std::string::npos;
         at = r.body.find("data-comment-edit", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, editControls);
  }
  // These pages are read as the owner, who has the widest rights in the project, and still must
  // not contain the token.
  for (const std::string path : {"/testcases/Login/edit", "/testsequences/Checkout/", "/testsequences/new"}) {
    EXPECT_THAT(get("olivia", "/olivia/Public" + path).body, Not(HasSubstr(token_["Public"]))) << path;
  }
}

// ShowCase and ShowSequence as the edits call them, after writing 201.
class Renderers : public testing::Test {
 protected:
  static void SetUpTestSuite() { handlertest::PageBasePath(); }

  Renderers() {
    // The members are filled in order: the cases take their project's ID from here, the versions
    // take the ID of their case, and the sequence copies both finished cases.
    project_ = domain::project::NewProject("Shop", ActorID("olivia"), "", domain::visibility::Public);
    login_.Name = "Login";
    login_.Project = project_.ID();
    // The newest version has a duration with hours, minutes and seconds, the older one none at
    // all, so both ends of the duration's format can be checked by choosing the version.
    login_.TestCaseVersions = {caseVersion(2, login_, {{"v1", sut("v1", {"x", "y"})}}, domain::duration::NewDuration(26, 5, 9)),
                               caseVersion(1, login_, {{"v1", sut("v1", {"x"})}}, {})};
    logout_.Name = "Logout";
    logout_.Project = project_.ID();
    logout_.TestCaseVersions = {caseVersion(1, logout_, {{"v1", sut("v1", {"y"})}}, {})};
    checkout_ = test::NewTestSequence("Checkout", "", {}, {}, {login_, logout_}, project_.ID());
    // Cleared so that correct values on the page or in the fixture can only come from ShowSequence
    // computing them anew.
    checkout_.SequenceVersions.front().SequenceInfo = {};  // as a store might hold it stale
  }

  // The answer of the route table to an edit that wrote 201 and "newName"
  // and then rendered the test's page.
  platform::http::Result render(bool sequence, const std::string& target) {
    const platform::http::Handler edit = [&](platform::http::Answer& w, platform::http::Request& r) {
      middleware::AddToContext(r, middleware::UserKey(), middleware::UserEntry{});  // a visitor
      // The header and the status are written before the page is rendered, as an edit would do it.
      // A renderer that fails afterwards has to take both back.
      w.Header().Set("newName", "Login%20new");
      w.WriteHeader(201);
      if (sequence) {
        // The sequence is passed by reference, so what ShowSequence computes remains in the
        // fixture's checkout_ after the call, where a test can inspect it.
        ShowSequence(project_, checkout_, {}, {}, w, r);
      } else {
        ShowCase(project_, login_, {}, {}, {}, w, r);
      }
    };
    // The method is PUT whatever the target, and a page that renders keeps the status 201, also
    // for an address that looks like a plain read.
    return handlertest::Serve(edit, "PUT", target).answer;
  }

  domain::project::Project project_;
  test::Case login_, logout_;
  test::Sequence checkout_;
};

TEST_F(Renderers, TheCallersStatusStaysOnlyForAPageThatRendered) {
  struct Case {
    bool sequence;
    std::string target;
    int status;
  };
  // Login has two versions and Checkout one, so 9 and 2 are both out of range and give 400. An
  // empty version means the newest and keeps the 201, just as a request without one does.
  for (const auto& [sequence, target, status] : std::vector<Case>{
           {false, "/olivia/Shop/testcases/Login/update", 201},
           {false, "/olivia/Shop/testcases/Login/update?fragment=true", 201},
           {false, "/olivia/Shop/testcases/Login/update?version=9", 400},
           {true, "/olivia/Shop/testsequences/Checkout/update?version=", 201},
           {true, "/olivia/Shop/testsequences/Checkout/update?version=2&fragment=true", 400},
       }) {
    SCOPED_TRACE(target);
    const Result r = render(sequence, target);
    EXPECT_EQ(r.status, status);
    // An error answer carries nothing of what the edit wrote before.
    EXPECT_EQ(r.headers.Get("newName").value_or(""), status == 201 ? "Login%20new" : "");
    if (status == 201) {
      EXPECT_THAT(r.body, HasSubstr("data-page=\"test"));
    }
    if (status == 400) {
      // The titles for cases and for sequences differ, but both end in this word.
      EXPECT_THAT(handlertest::PageTitle(r), HasSubstr("version."));
    }
  }
}

// The stores of the case page: no comments, no testers, and the sequences
// that keep the case, counting how often they are asked.
struct NoComments : Comments {
  void DeleteCommentsForTest(const test::Case&) const override {}
  void DeleteCommentsForTest(const test::Sequence&) const override {}
  std::optional<domain::comment::Comment> GetComment(int64_t, const domain::project::Project&) const override {
    return std::nullopt;
  }
  // The list is empty for every user, and it stays so after an insert, which reports success
  // without storing anything.
  std::vector<domain::comment::Comment> GetCommentsForTest(const test::Case&, const domain::project::Project&,
                                                           const domain::user::User*) const override {
    return {};
  }
  std::vector<domain::comment::Comment> GetCommentsForTest(const test::Sequence&, const domain::project::Project&,
                                                           const domain::user::User*) const override {
    return {};
  }
  bool InsertComment(domain::comment::Comment&, const test::Case&, const domain::user::User&,
                     std::string_view) const override {
    return true;
  }
  bool InsertComment(domain::comment::Comment&, const test::Sequence&, const domain::user::User&,
                     std::string_view) const override {
    return true;
  }
  void UpdateComment(domain::comment::Comment&) const override {}
};
struct NoTesters : TaskAssigneeGetter {
  std::vector<domain::user::User> GetAssigneesForTest(const domain::id::TestID&) const override { return {}; }
};
struct Holders : CaseHolderLister {
  // Mutable because the method that counts is const, as the interface demands, and the handler
  // holds the store as a pointer to const.
  mutable int asked = 0;
  std::vector<std::string> SequencesHolding(const domain::id::TestID&) const override {
    ++asked;
    // A list with a name in it makes the page show the block about holding sequences. With an
    // empty one the test could not see whether the answer reached the page.
    return {"Smoke"};
  }
};

// The holders of a case are read for the delete dialog alone: only for a
// caller who may delete the case, whose page names them.
TEST_F(Renderers, TheCasePageAsksForTheHoldersOnlyOfWhoMayDelete) {
  const handlertest::Site site;  // its database: a signed-in caller's frame reads their tasks
  // The members are added before the loop because each request gets its own copy of the project.
  project_.AddMember(ActorID("mia"), domain::project::RoleName("Manager"));
  project_.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
  struct Row {
    std::string user;  // empty: a visitor
    bool asked;
  };
  for (const auto& [user, asked] : std::vector<Row>{{"", false}, {"theo", false}, {"mia", true}}) {
    SCOPED_TRACE(user);
    // A new counter per user, so that the number of calls starts from zero in each round.
    const auto holders = std::make_shared<Holders>();
    const auto page = ShowCaseGet(
        {.Comments = std::make_shared<NoComments>(), .Assignees = std::make_shared<NoTesters>(), .Holders = holders});
    const platform::http::Handler withEntities = [&](platform::http::Answer& w, platform::http::Request& r) {
      // Stays a null pointer for a visitor; the entry is still put into the context, which is how
      // a request without a signed-in user looks.
      middleware::UserEntry u;
      if (!user.empty()) {
        u = std::make_shared<domain::user::User>();
        u->Name = user;
      }
      middleware::AddToContext(r, middleware::UserKey(), u);
      // The owner, the project and the case are what the middleware would load from the address.
      // They are set by hand here, in the context of a handler that calls the real one last.
      const auto owner = std::make_shared<domain::user::User>();
      owner->Name = "olivia";
      middleware::AddToContext(r, middleware::ContainerKey(), middleware::ContainerEntry(owner));
      // Copies, so that nothing the page does to the project or the case reaches the fixture or
      // the next user's round.
      middleware::AddToContext(r, middleware::ProjectKey(), std::make_shared<domain::project::Project>(project_));
      middleware::AddToContext(r, middleware::TestCaseKey(), std::make_shared<test::Case>(login_));
      page(w, r);
    };
    const auto served = handlertest::Serve(withEntities, "GET", "/olivia/Shop/testcases/Login/");
    const Result& r = served.answer;
    EXPECT_EQ(r.status, 200) << served.log;
    // Exactly one call for a manager: the holders are read once per page. For a visitor or a
    // tester, neither of whom may delete, there must be none.
    EXPECT_EQ(holders->asked, asked ? 1 : 0);
    // Checked in both directions: the block is there for whom the store was asked, and absent for
    // everyone else.
    EXPECT_EQ(r.body.find("delete-held-sequences") != std::string::npos, asked);
  }
}

TEST_F(Renderers, DurationInWholeUnitsWithoutTheZeroOnes) {
  const Result r = render(false, "/olivia/Shop/testcases/Login/?fragment=true");
  // The hours are not turned into days: 26 stays 26. The zero duration of version 1 still gets a
  // text, "0 min", and not an empty field.
  EXPECT_THAT(r.body, HasSubstr(R"(<dd id="test-duration">26 h 5 min 9 s</dd>)"));
  EXPECT_THAT(render(false, "/olivia/Shop/testcases/Login/?version=1&fragment=true").body,
              HasSubstr(R"(<dd id="test-duration">0 min</dd>)"));
}

TEST_F(Renderers, SequenceInfoIsComputedWithoutNarrowingTheCases) {
  const Result r = render(true, "/olivia/Shop/testsequences/Checkout/?fragment=true");
  ASSERT_EQ(r.status, 201) << r.body;
  // A reference into the fixture, taken after rendering, so it sees the values that ShowSequence
  // wrote in place.
  const auto& info = checkout_.SequenceVersions.front().SequenceInfo;
  ASSERT_EQ(info.Versions.size(), 1u);
  // Login lists v1 with x and y, Logout lists v1 with y, so y is all that is left. The duration is
  // 26 h 5 min plus nothing, as Logout has none.
  EXPECT_EQ(info.Versions.at("v1").Variants, (std::vector<Variant>{{"y"}}));
  EXPECT_EQ(info.DurationHours, 26);
  EXPECT_EQ(info.DurationMin, 5);
  // The first case of the shown version keeps both its variants.
  const auto& first = checkout_.SequenceVersions.front().Cases.front().TestCaseVersions.front();
  // Had the narrowing worked on the case's own map, x would be gone here, and the page or a later
  // save would show a case that lost a variant.
  EXPECT_EQ(first.Versions.at("v1").Variants, (std::vector<Variant>{{"x"}, {"y"}}));
}

}  // namespace
}  // namespace vrn::web::handler::display

namespace vrn::web::handler::display {
namespace {

// Labels carry their colour as the class vrn-label-<colour>: every colour a
// label can take has its rule.
TEST(LabelColours, EachHasItsRule) {
  // If the file cannot be opened, the text stays empty and every colour fails its check, so a
  // wrong path does not pass unnoticed.
  std::ifstream file(platform::testutil::SourceDir() / "static" / "css" / "project.css");
  std::stringstream css;
  css << file.rdbuf();
  for (const auto colour : domain::color::LabelColors) {
    // The text is compared literally, spaces included, so a rule in the stylesheet must be written
    // in just this form, with the colour first. The colour's name is at once the end of the class
    // name and the hex value.
    EXPECT_THAT(css.str(), HasSubstr(".vrn-label-" + std::string(colour) + " { background-color: #" +
                                     std::string(colour) + ";"));
  }
}

}  // namespace
}  // namespace vrn::web::handler::display
