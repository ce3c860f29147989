// The list pages through the real route table over a real database, with
// the repository's template files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/system/system.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/request.h"
#include "web/handler/list/list.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::list {
namespace {

namespace test = domain::test;
namespace visibility = domain::visibility;
using domain::id::ActorID;
using domain::project::Label;
using platform::http::Headers;
using platform::http::Result;
using ::testing::HasSubstr;
using ::testing::Not;

// Shared by all accounts here: AddUser stores it and signIn uses it again, so the two have to
// agree.
constexpr char kPassword[] = "a password";
using Names = std::vector<std::string>;

// Every match of the pattern's first group in the text, in order.
Names allOf(const std::string& text, const std::string& pattern) {
  // The pattern needs at least one group: without one, the first group counts as unmatched and
  // each match would add an empty string.
  const std::regex re(pattern);
  Names found;
  // A default-made iterator marks the end. The matches do not overlap, and the iterator keeps
  // pointers into text and re, which both outlive the loop.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// olivia owns the projects Public, Internal and Private (one per
// visibility), with mia as manager and theo as tester; nora and root (an
// administrator) are no members. Each project has the labels gui and urgent
// and the cases Login (gui, urgent), Logout (urgent), Search (gui) and Zeta,
// and the sequences Checkout (urgent) and Browse. Profiles: olivia's is
// public with its address, mia's public without, theo's, nora's and root's
// hidden. Groups: Open (public), Staff (internal), Board (private).
class Lists : public testing::Test {
 protected:
  // Runs once, before the first test of this suite. The ExploreProjects test does not use this
  // fixture and has to make the same call itself.
  static void SetUpTestSuite() { handlertest::PageBasePath(); }

  // Runs before each test on a new fixture object, so the tests share no accounts, projects or
  // sessions through its members.
  void SetUp() override {
    struct Person {
      std::string name;
      bool admin, shown, email;
    };
    // The flags stand in the order admin, shown, email. For nora the address is public but the
    // profile hidden, which lets the tests see that a public address does not bring a hidden
    // profile back into the list.
    for (const auto& [name, admin, shown, email] : std::vector<Person>{{"olivia", false, true, true},
                                                                      {"mia", false, true, false},
                                                                      {"theo", false, false, false},
                                                                      {"nora", false, false, true},
                                                                      {"root", true, false, false}}) {
      auto u = domain::user::New("Shown " + name, name, name + "@example.org", admin);
      u.IsShownPublic = shown;
      u.IsEmailPublic = email;
      site_.AddUser(u, kPassword);
    }
    for (const auto& [name, vis] : std::vector<std::pair<std::string, visibility::Visibility>>{
             {"Public", visibility::Public}, {"Internal", visibility::Internal}, {"Private", visibility::Private}}) {
      addProject(name, vis);
    }
    site_.AddGroup(domain::group::NewGroup("Open", "everyone", visibility::Public, {}));
    site_.AddGroup(domain::group::NewGroup("Staff", "signed in", visibility::Internal, {}));
    site_.AddGroup(domain::group::NewGroup("Board", "admins", visibility::Private, {}));
    // Signs in only after the accounts exist. Every person needs a session here, because get looks
    // the headers up by name.
    for (const std::string name : {"olivia", "mia", "theo", "nora", "root"}) sessions_[name] = signIn(name);
  }

  // Adds one project with its labels, members, cases and sequences. The cases go in as Zeta,
  // Search, Logout, Login and the sequences as Checkout, Browse, both against the alphabet, so the
  // sorted lists that the tests expect cannot come from the order of insertion.
  void addProject(const std::string& name, visibility::Visibility vis) {
    auto p = domain::project::NewProject(name, ActorID("olivia"), "About " + name, vis);
    p.EditLabels() = {{"gui", "the surface", "007bff"}, {"urgent", "soon", "ff0000"}};
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    p.AddMember(ActorID("mia"), domain::project::RoleName("Manager"));
    p.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
    site_.AddProject(p);
    // Remembered so that the tests can search the pages for each token and make sure that none is
    // shown.
    tokens_.push_back(p.Token);
    // The labels on the tests carry a name only, while colour and description stand in the
    // project's record. A page that shows "soon" or ff0000 must therefore have taken them from the
    // project.
    const Label gui{"gui", "", ""};
    const Label urgent{"urgent", "", ""};
    std::vector<test::Case> cases;
    for (const auto& [caseName, labels] : std::vector<std::pair<std::string, std::vector<Label>>>{
             {"Zeta", {}}, {"Search", {gui}}, {"Logout", {urgent}}, {"Login", {gui, urgent}}}) {
      test::Case c;
      c.Name = caseName;
      c.Project = p.ID();
      c.Labels = labels;
      // The version is made last because c.ID() is built from the name and project set above.
      c.TestCaseVersions.push_back(
          test::NewTestCaseVersion(1, false, "first", "About " + caseName, {}, {}, {}, c.ID()));
      site_.AddCase(c);
      cases.push_back(c);
    }
    // The indexes follow the order of insertion above: cases[3] is Login and cases[1], used for
    // Browse, is Search. Both cases carry gui but neither sequence does, which the sequence filter
    // test relies on.
    test::Sequence checkout = test::NewTestSequence("Checkout", "Buy", {}, {urgent}, {cases[3]}, p.ID());
    site_.AddSequence(checkout);
    test::Sequence browse = test::NewTestSequence("Browse", "Look", {}, {}, {cases[1]}, p.ID());
    site_.AddSequence(browse);
  }

  Headers signIn(const std::string& name) { return site_.SignIn(name, kPassword); }

  // A GET as the user ("" is a visitor), with further cookies.
  Result get(const std::string& user, const std::string& target, const std::string& cookies = "") {
    // The map's operator[] adds empty headers for a name without a session, so a misspelt user
    // would quietly act as a visitor.
    Headers h = user.empty() ? Headers{} : sessions_[user];
    if (!cookies.empty()) {
      // Set replaces the Cookie header, so the session cookie is read first and joined with the
      // further ones by "; ". Otherwise a signed-in user would lose the session by sending a
      // selection.
      const std::string session = h.Get("Cookie").value_or("");
      h.Set("Cookie", session.empty() ? cookies : session + "; " + cookies);
    }
    const auto out = site_.Serve("GET", target, h);
    log_ = out.log;
    return out.answer;
  }

  handlertest::Site site_;
  std::map<std::string, Headers> sessions_;
  std::vector<std::string> tokens_;
  std::string log_;
};

// The names of the tests a page lists, in page order. A page without such rows, an error page for
// instance, gives an empty list, so the rows of a table that expect a 400 expect no names.
Names listedTests(const Result& r) { return allOf(r.body, R"re(<li class="list-group-item[^"]*" data-test="([^"]*)")re"); }

TEST_F(Lists, PermissionsByRoleAndVisibility) {
  // The table gives one status for each pair of user and project, and every path below has to
  // answer with that same status: the project's list pages may not differ in who can read them.
  for (const auto& [user, project, status] : handlertest::ProjectReadAccess()) {
    for (const std::string path : {"/testcases/", "/testsequences/", "/protocols/", "/members/", "/members/members/"}) {
      const std::string target = "/olivia/" + project + path;
      SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + target);
      const Result r = get(user, target);
      EXPECT_EQ(r.status, status);
      if (status == 403) {
        EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
      }
    }
  }
}

TEST_F(Lists, LabelFilterOfTheCaseList) {
  struct Case {
    std::string filter;  // as it stands in the query, percent-encoded
    int status;
    Names listed;
    std::string filtered;  // the names the page was filtered by, as JSON
  };
  // In alphabetical order, unlike the order in which addProject stores them.
  const Names all = {"Login", "Logout", "Search", "Zeta"};
  // Several names narrow the list together: urgent alone leaves Login and Logout, urgent with gui
  // leaves only Login. Names are compared with their letter case, so Urgent finds nothing. abc is
  // no JSON and filters nothing, while 7 is JSON but no list and is refused.
  for (const auto& [filter, status, listed, filtered] : std::vector<Case>{
           {"", 200, all, "[]"},
           {"%5B%5D", 200, all, "[]"},
           {"%5B%20%5D", 200, all, "[]"},  // [ ]
           {"null", 200, all, "[]"},
           {"abc", 200, all, "[]"},
           {"%5B%22urgent%22%5D", 200, {"Login", "Logout"}, R"(["urgent"])"},
           {"%5B%22urgent%22%2C%22gui%22%5D", 200, {"Login"}, R"(["urgent","gui"])"},
           {"%5B%22Urgent%22%5D", 200, {}, R"(["Urgent"])"},
           {"%5B%22missing%22%5D", 200, {}, R"(["missing"])"},
           {"%7B%7D", 400, {}, ""},             // {}
           {"%5B1%5D", 400, {}, ""},            // [1]
           {"7", 400, {}, ""},
           {"%22urgent%22", 400, {}, ""},        // "urgent"
       }) {
    SCOPED_TRACE("filter=" + filter);
    // The filter is put into the address as it stands, so the rows have to be percent-encoded
    // already.
    const Result r = get("theo", "/olivia/Public/testcases/?filter=" + filter);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(listedTests(r), listed);
    if (status == 200) {
      // The expected text ends with the closing bracket of the list, so a page filtered by further
      // names would not match, although only the start of the script is compared.
      EXPECT_THAT(r.body, HasSubstr(R"(<script type="application/json" id="label-filter-names">)" + filtered));
    } else {
      EXPECT_EQ(handlertest::PageTitle(r), "Invalid label filter.");
    }
  }
}

TEST_F(Lists, FilterLabelsCarryTheProjectsColours) {
  // The filter decodes to ["urgent","missing"]. No case carries missing, so the list is empty, but
  // the page still has to show both labels as the active filter.
  const Result r = get("theo", "/olivia/Public/testcases/?filter=%5B%22urgent%22%2C%22missing%22%5D");
  ASSERT_EQ(r.status, 200);
  // A label the project lacks has no colour, and the text of the page's own.
  EXPECT_EQ(allOf(r.body, R"re(id="label-filter-active">[^<]*((?:<span class="badge vrn-label[ a-z0-9-]*" title="[^"]*">[^<]*</span> ?)+))re"),
            Names{R"(<span class="badge vrn-label vrn-label-ff0000 vrn-label-dark" title="soon">urgent</span> )"
                  R"(<span class="badge vrn-label" title="">missing</span>)"});
}

TEST_F(Lists, LabelFilterOfTheSequenceList) {
  struct Case {
    std::string filter;
    int status;
    Names listed;
  };
  // Only a sequence's own labels count: Checkout holds Login and Browse holds Search, both cases
  // labelled gui, and still the filter gui lists neither.
  for (const auto& [filter, status, listed] : std::vector<Case>{
           {"", 200, {"Browse", "Checkout"}},
           {"%5B%22urgent%22%5D", 200, {"Checkout"}},
           {"%5B%22gui%22%5D", 200, {}},
           {"%7B%7D", 400, {}},
       }) {
    SCOPED_TRACE("filter=" + filter);
    const Result r = get("", "/olivia/Public/testsequences/?filter=" + filter);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(listedTests(r), listed);
  }
}

TEST_F(Lists, SelectionFromTheCookies) {
  struct Case {
    std::string cookies;
    std::string type, selected;
  };
  // A selection counts only as a whole. With an unknown type the name is dropped too, and with a
  // missing or undecodable name the type falls back to testcases, as in the row with testsequences
  // alone. The name Unknown comes back as sent although the project has no such test. A semicolon
  // separates cookies, so inside a name it has to be encoded.
  for (const auto& [cookies, type, selected] : std::vector<Case>{
           {"type=testsequences; selected=Checkout", "testsequences", "Checkout"},
           {"type=testcases; selected=Login", "testcases", "Login"},
           {"type=testcases; selected=Log%20in%3B%20out%2C%20again", "testcases", "Log in; out, again"},
           {"type=TestCases; selected=Login", "testcases", ""},
           {"type=testcase; selected=Login", "testcases", ""},
           {"type=testsequences", "testcases", ""},
           {"selected=Login", "testcases", ""},
           {"type=testcases; selected=Unknown", "testcases", "Unknown"},
           {"type=testcases; selected=%zz", "testcases", ""},
           {"", "testcases", ""},
       }) {
    SCOPED_TRACE(cookies);
    const Result r = get("", "/olivia/Public/protocols/", cookies);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(allOf(r.body, R"re(data-page="protocol-list"[^>]* data-type="([^"]*)")re"), Names{type});
    // Expects data-selected right after data-type, so the order of these attributes in the
    // template matters to this test.
    EXPECT_EQ(allOf(r.body, R"re(data-page="protocol-list"[^>]* data-type="[^"]*" data-selected="([^"]*)")re"),
              Names{selected});
  }
}

TEST_F(Lists, ProtocolListOffersEveryTest) {
  const Result r = get("", "/olivia/Public/protocols/");
  ASSERT_EQ(r.status, 200);
  // The closing tag right after the list makes the match exact: a further test or a different
  // order would fail it.
  EXPECT_THAT(r.body, HasSubstr(R"(id="protocol-tests-testcases">["Login","Logout","Search","Zeta"]</script>)"));
  EXPECT_THAT(r.body, HasSubstr(R"(id="protocol-tests-testsequences">["Browse","Checkout"]</script>)"));
}

// Who sees which people and projects: the privacy of every list page.
TEST_F(Lists, PeopleAndProjectsByCaller) {
  struct Case {
    std::string user;
    Names projects, users, emails, candidates;
    std::string owner;
  };
  // Profiles and candidates follow different rules. nora and root are hidden from others in the
  // user list, yet mia and olivia see them as candidates, because those two may edit the members.
  // mia may edit without being the owner, so only olivia's row has "true". Callers see their own
  // profile and address whatever their settings are, as nora, theo and mia show.
  for (const auto& c : std::vector<Case>{
           {"", {"Public"}, {"mia", "olivia"}, {"olivia@example.org"}, {}, "false"},
           {"nora", {"Internal", "Public"}, {"mia", "nora", "olivia"}, {"nora@example.org", "olivia@example.org"}, {}, "false"},
           {"theo", {"Internal", "Private", "Public"}, {"mia", "olivia", "theo"},
            {"olivia@example.org", "theo@example.org"}, {}, "false"},
           {"mia", {"Internal", "Private", "Public"}, {"mia", "olivia"}, {"mia@example.org", "olivia@example.org"},
            {"nora", "root"}, "false"},
           {"olivia", {"Internal", "Private", "Public"}, {"mia", "olivia"}, {"olivia@example.org"}, {"nora", "root"},
            "true"},
       }) {
    SCOPED_TRACE(c.user.empty() ? "a visitor" : c.user);
    const Result projects = get(c.user, "/explore/projects");
    ASSERT_EQ(projects.status, 200);
    EXPECT_EQ(allOf(projects.body, R"re(data-project="olivia/([^"]*)")re"), c.projects);
    // Holds for every caller in the table, olivia included, who owns all three projects.
    for (const std::string& token : tokens_) EXPECT_THAT(projects.body, Not(HasSubstr(token)));

    const Result users = get(c.user, "/explore/users");
    ASSERT_EQ(users.status, 200);
    EXPECT_EQ(allOf(users.body, R"re(data-user="([^"]*)")re"), c.users);
    // The pattern would also match an empty element. A profile whose address is withheld therefore
    // has to come without the element: the visitor sees mia listed but only olivia's address.
    EXPECT_EQ(allOf(users.body, R"re(data-email>([^<]*)<)re"), c.emails);

    const Result members = get(c.user, "/olivia/Public/members/");
    ASSERT_EQ(members.status, 200);
    // The extra parentheses keep the macro from splitting the list at its commas; a list of one
    // name does without them.
    EXPECT_EQ(allOf(members.body, R"re(data-member="([^"]*)")re"), (Names{"mia", "olivia", "theo"}));
    EXPECT_EQ(allOf(members.body, R"re(data-candidate="([^"]*)")re"), c.candidates);
    EXPECT_EQ(allOf(members.body, R"re(data-is-owner="([^"]*)")re"), Names{c.owner});
    // The members page shows no address at all, not even olivia's, which the user list shows to
    // everyone.
    EXPECT_THAT(members.body, Not(HasSubstr("@example.org")));
    for (const std::string& token : tokens_) EXPECT_THAT(members.body, Not(HasSubstr(token)));
  }
}

TEST_F(Lists, GroupsByCaller) {
  struct Case {
    std::string user;
    Names groups;
  };
  // Owning projects gives no further view of groups: olivia sees the same two as nora, and Board
  // appears only for root, the administrator.
  for (const auto& [user, groups] : std::vector<Case>{
           {"", {"Open"}}, {"nora", {"Open", "Staff"}}, {"olivia", {"Open", "Staff"}}, {"root", {"Board", "Open", "Staff"}}}) {
    SCOPED_TRACE(user.empty() ? "a visitor" : user);
    const Result r = get(user, "/explore/groups");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(allOf(r.body, R"re(data-group="([^"]*)")re"), groups);
  }
}

TEST_F(Lists, ExplorePagesComeWholeProjectPagesAsFragments) {
  for (const std::string path : {"/explore/projects", "/explore/users", "/explore/groups"}) {
    SCOPED_TRACE(path);
    // The explore pages have to ignore the parameter and still answer with the html element and
    // the menu around the content.
    const Result r = get("", path + "?fragment=true");
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr("<html"));
    EXPECT_THAT(r.body, HasSubstr(R"(id="menu-explore")"));
  }
  for (const std::string path : {"/testcases/", "/testsequences/", "/protocols/", "/members/"}) {
    SCOPED_TRACE(path);
    const Result full = get("olivia", "/olivia/Internal" + path);
    EXPECT_EQ(full.status, 200);
    EXPECT_THAT(full.body, HasSubstr(R"(id="project-tabs")"));
    // The same address as above with only the parameter added, so a difference between the two
    // answers comes from the fragment request alone.
    const Result fragment = get("olivia", "/olivia/Internal" + path + "?fragment=true");
    EXPECT_EQ(fragment.status, 200);
    EXPECT_THAT(fragment.body, Not(HasSubstr("<html")));
    EXPECT_THAT(fragment.body, Not(HasSubstr("project-tabs")));
    EXPECT_THAT(fragment.body, HasSubstr("<article data-page="));
  }
}

// A new site starts with its first account: only a visitor who finds no
// project there, while self-registration is closed and no account exists,
// is led to the registration (which the navbar offers itself once open).
TEST(ExploreProjects, LeadTheFirstVisitorOfANewSiteToTheRegistration) {
  // This test has no fixture whose suite set-up would make the call.
  handlertest::PageBasePath();
  struct Case {
    std::string what;
    bool account, open, hint;
  };
  // Each of the rows without a hint differs from "a new site" in one flag only, so the table shows
  // that an open registration or an existing account is enough by itself to take the hint away.
  for (const auto& [what, account, open, hint] : std::vector<Case>{{"open registration", false, true, false},
                                                                    {"a new site", false, false, true},
                                                                    {"a site with an account", true, false, false}}) {
    SCOPED_TRACE(what);
    // Each row gets a site of its own, so that the account and settings of one row do not carry
    // over to the next.
    handlertest::Site site;
    if (account) site.AddUser("olivia", kPassword);
    domain::system::SystemSettings settings;
    settings.IsRegistrationAllowed = open;
    site.Stores().settings.InsertSystemSettings(settings);
    const Result r = site.Serve("GET", "/explore/projects").answer;
    ASSERT_EQ(r.status, 200);
    // The notice and its link are looked for separately and have to appear or be missing together.
    EXPECT_EQ(r.body.find(R"(<div class="alert alert-info" id="explore-first-account">)") != std::string::npos, hint);
    EXPECT_EQ(r.body.find(R"(<a class="alert-link" href="/register">)") != std::string::npos, hint);
  }
}

// A browser opening the server follows the redirects from "/" to a page.
TEST_F(Lists, TheStartPageEndsOnTheProjectList) {
  std::string target = "/";
  Result r;
  // Five requests at most, so a circle of redirects ends the loop too. The last answer is then
  // still a redirect, and the check for 200 after the loop fails.
  for (int hop = 0; hop < 5; ++hop) {
    r = get("", target);
    if (r.status < 300 || r.status > 308) break;
    // A relative location replaces what follows the last slash: from /explore/users, the location
    // projects leads to /explore/projects. An empty one would leave no first character to look at,
    // hence the assertion before it is used.
    const std::string location = r.headers.Get("Location").value_or("");
    ASSERT_FALSE(location.empty());
    // A relative target is joined to the directory of the address, as a browser joins it.
    target = location.front() == '/' ? location : target.substr(0, target.rfind('/') + 1) + location;
  }
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(target, "/explore/projects");
  EXPECT_THAT(r.body, HasSubstr(R"(data-page="explore-projects")"));
}

}  // namespace
}  // namespace vrn::web::handler::list
