// The site pages outside any project and the text services, through the
// real route table over a real database, with the repository's templates.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/system/system.h"
#include "domain/user/user.h"
#include "platform/http/headers.h"
#include "web/handler/display/site.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::display {
namespace {

using platform::http::Headers;
using platform::http::Result;
using ::testing::HasSubstr;
using ::testing::Not;

// SetUp stores the accounts with this password and as() signs in with it, so both have to use the
// same constant.
constexpr char kPassword[] = "a password";

// olivia's profile is public with its address, mia's public without it,
// theo's hidden; root is an administrator with a hidden profile; "ann lee"
// has a blank in the name. Self-registration is closed.
class SitePages : public testing::Test {
 protected:
  void SetUp() override {
    // The rows below are filled and unpacked by position. The three flags are all bool, so
    // swapping "shown" and "email" would still compile and change who sees what.
    struct Person {
      std::string name;
      bool admin, shown, email;
    };
    for (const auto& [name, admin, shown, email] : std::vector<Person>{{"olivia", false, true, true},
                                                                      {"mia", false, true, false},
                                                                      {"theo", false, false, false},
                                                                      {"root", true, false, false},
                                                                      {"ann lee", false, true, false}}) {
      // Every display name starts with "Shown ", as in "Shown theo", so that a test can search a
      // refusal for that prefix and notice any profile that slipped into it.
      auto u = domain::user::New("Shown " + name, name, name + "@example.org", admin);
      u.IsShownPublic = shown;
      u.IsEmailPublic = email;
      // The biography carries Markdown and a script at once: a profile page has to turn the first
      // into a strong element and drop the second.
      u.Biography = "I test **" + name + "**<script>alert(1)</script>";
      site_.AddUser(u, kPassword);
    }
  }

  // Signs a user in at the first request and hands out the same session headers afterwards. The
  // empty name stands for a visitor and gets no headers, so no session is made for it.
  Headers as(const std::string& user) {
    if (user.empty()) return {};
    auto it = sessions_.find(user);
    if (it == sessions_.end()) it = sessions_.emplace(user, site_.SignIn(user, kPassword)).first;
    return it->second;
  }
  // The user is the plain account name, while the target goes out as written: "ann lee" signs in
  // with the blank, but her path needs "ann%20lee".
  Result get(const std::string& user, const std::string& target) { return site_.Serve("GET", target, as(user)).answer; }

  // Saves a record built from the defaults with this one flag set, so settings a test saved
  // earlier are not carried over into it.
  void openRegistration(bool open) {
    domain::system::SystemSettings s;
    s.IsRegistrationAllowed = open;
    site_.Stores().settings.InsertSystemSettings(s);
  }

  handlertest::Site site_;
  std::map<std::string, Headers> sessions_;
};

std::string who(const std::string& user) { return user.empty() ? "a visitor" : user; }

// Own profiles take a different path in the handler: it skips both visibility flags. That is why
// theo sees his hidden profile with address and edit link, and mia sees her address although
// visitors do not.
TEST_F(SitePages, ProfilesByCaller) {
  struct Case {
    std::string user, profile;
    int status;
    std::string title, message;  // of the error page
    // Both default to false, so a row that leaves them out demands that the address and the edit
    // link are absent.
    bool email = false, edit = false;
  };
  const std::string hidden = "Profile not public", hiddenText = "The requested user profile is private";
  const std::string none = "Profile not found", noneText = "The user you requested does not exist";
  for (const auto& c : std::vector<Case>{
           {"", "olivia", 200, "", "", true},
           {"", "mia", 200, "", ""},
           {"", "theo", 403, hidden, hiddenText},
           {"", "root", 403, hidden, hiddenText},
           {"", "nobody", 404, none, noneText},
           {"mia", "olivia", 200, "", "", true},
           {"mia", "theo", 403, hidden, hiddenText},
           {"mia", "nobody", 404, none, noneText},
           {"root", "theo", 403, hidden, hiddenText},
           {"theo", "theo", 200, "", "", true, true},
           {"root", "root", 200, "", "", true, true},
           {"mia", "mia", 200, "", "", true, true},
           {"", "ann%20lee", 200, "", ""},
       }) {
    SCOPED_TRACE(who(c.user) + " opens " + c.profile);
    const Result r = get(c.user, "/users/" + c.profile);
    ASSERT_EQ(r.status, c.status) << r.body;
    if (c.status != 200) {
      const auto page = handlertest::ReadErrorPage(r.body);
      ASSERT_TRUE(page) << r.body;
      EXPECT_FALSE(page->modal);
      EXPECT_EQ(page->title, c.title);
      EXPECT_EQ(page->message, c.message);
      // All accounts share this prefix, so the check covers the signed-in caller's display name as
      // well as that of the refused profile.
      EXPECT_THAT(r.body, Not(HasSubstr("Shown ")));
      continue;
    }
    EXPECT_THAT(r.body, HasSubstr("<html"));
    // Comparing the result of the search with the flag tests both directions: the address must be
    // there for olivia and must be missing when a visitor opens mia's profile.
    EXPECT_EQ(r.body.find("id=\"profile-email\"") != std::string::npos, c.email);
    EXPECT_EQ(r.body.find("id=\"profile-edit\"") != std::string::npos, c.edit);
    EXPECT_THAT(r.body, HasSubstr("<strong>"));
    EXPECT_THAT(r.body, Not(HasSubstr("<script>alert")));
  }
}

// The handler compares the name in the path with the signed-in user and never looks it up, so a
// name nobody has gets the same 403 as theo's. The "ann lee" row shows that the decoded path
// segment is what is compared.
TEST_F(SitePages, ProfileSettingsOnlyForTheUserHimself) {
  struct Case {
    std::string user, profile;
    int status;
  };
  for (const auto& [user, profile, status] : std::vector<Case>{
           {"", "theo", 403}, {"", "nobody", 403}, {"mia", "theo", 403}, {"mia", "nobody", 403},
           {"root", "theo", 403}, {"theo", "theo", 200}, {"ann lee", "ann%20lee", 200}}) {
    SCOPED_TRACE(who(user) + " opens the settings of " + profile);
    const Result r = get(user, "/users/" + profile + "/settings");
    EXPECT_EQ(r.status, status);
    if (status == 200) {
      EXPECT_THAT(r.body, HasSubstr("id=\"profile-form\" data-user=\"" + user + "\""));
      EXPECT_THAT(r.body, HasSubstr("value=\"" + user + "@example.org\""));
    } else {
      EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
    }
  }
  // Whole bodies are compared, so the refusal cannot tell mia whether the account in the path
  // exists.
  EXPECT_EQ(get("mia", "/users/theo/settings").body, get("mia", "/users/nobody/settings").body);
}

// An open registration serves visitors, not users who already have an account: mia is refused
// either way, and root gets the form even while it is closed.
TEST_F(SitePages, RegistrationFormByCallerAndSettings) {
  struct Case {
    bool open;
    std::string user;
    int status;
  };
  for (const auto& [open, user, status] : std::vector<Case>{{true, "", 200},
                                                             {true, "mia", 403},
                                                             {true, "root", 200},
                                                             {false, "", 403},
                                                             {false, "mia", 403},
                                                             {false, "root", 200}}) {
    SCOPED_TRACE(who(user) + (open ? ", open" : ", closed"));
    // All rows share one site, so each has to save its own setting before the request.
    openRegistration(open);
    const Result r = get(user, "/register");
    EXPECT_EQ(r.status, status);
    if (status != 200) continue;
    EXPECT_THAT(r.body, HasSubstr("id=\"register-form\""));
    EXPECT_EQ(r.body.find("id=\"register-is-admin\"") != std::string::npos, user == "root");
    // The fixture has accounts, so the hint for the very first one must not appear, not even to a
    // visitor.
    EXPECT_THAT(r.body, Not(HasSubstr("register-first-account")));
  }
}

// Without any account the first visitor registers the administrator.
TEST(RegistrationForm, OpenOnASiteWithoutAccounts) {
  // Uses a bare site instead of the fixture, whose SetUp adds accounts and would rule out the case
  // under test.
  handlertest::Site site;
  const Result r = site.Serve("GET", "/register").answer;
  EXPECT_EQ(r.status, 200);
  EXPECT_THAT(r.body, HasSubstr("id=\"register-first-account\""));
  EXPECT_THAT(r.body, Not(HasSubstr("id=\"register-is-admin\"")));
}

TEST_F(SitePages, SignedInPagesRefuseVisitors) {
  domain::system::SystemSettings settings;
  // The markup in the message makes escaping visible when the settings page puts it into its text
  // field.
  settings.GlobalMessage = "Down <b>soon</b>";
  site_.Stores().settings.InsertSystemSettings(settings);
  struct Case {
    std::string target, user;
    int status;
  };
  for (const auto& [target, user, status] : std::vector<Case>{{"/groups/new", "", 403},
                                                               {"/groups/new", "mia", 200},
                                                               {"/settings", "", 403},
                                                               {"/settings", "mia", 403},
                                                               {"/settings", "root", 200},
                                                               {"/about", "", 200},
                                                               {"/about", "mia", 200}}) {
    SCOPED_TRACE(who(user) + " " + target);
    const Result r = get(user, target);
    EXPECT_EQ(r.status, status);
    EXPECT_THAT(r.body, Not(HasSubstr("@example.org")));
  }
  const Result page = get("root", "/settings");
  EXPECT_THAT(page.body, HasSubstr(">Down &lt;b&gt;soon&lt;/b&gt;</textarea>"));
  EXPECT_THAT(get("mia", "/groups/new").body, HasSubstr("id=\"group-form\""));
}

TEST_F(SitePages, PagesComeWholeAlsoForFragmentRequests) {
  // A visitor asks for "/register" below and would be refused with 403 if registration stayed
  // closed.
  openRegistration(true);
  for (const std::string target : {"/about", "/register", "/users/olivia"}) {
    SCOPED_TRACE(target);
    const Result r = get("", target + "?fragment=true");
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr("<html"));
    EXPECT_THAT(r.body, HasSubstr("id=\"signin-modal\""));
  }
}

TEST_F(SitePages, TextServicesAnswerHTML) {
  struct Case {
    std::string target, text, body;
  };
  // The two services differ in trimming: Markdown drops the blanks around "one", while sanitising
  // keeps two on either side of the bold text. In both, a script goes together with its content.
  for (const auto& [target, text, body] : std::vector<Case>{
           {"/markdown", "Hello *you*", "<p class=\"m-0\">Hello <em>you</em></p>"},
           {"/markdown", "  one\n\n  ", "<p class=\"m-0\">one</p>"},
           {"/markdown", "a<script>alert(1)</script>", "<p class=\"m-0\">a</p>"},
           {"/sanitize", "  <b>bold</b>  ", "  <b>bold</b>  "},
           {"/sanitize", "<p class=\"big\" onclick=\"x()\">a</p><script>alert(1)</script>", "<p>a</p>"},
       }) {
    SCOPED_TRACE(target + " " + text);
    std::string form = "text=";
    // Each byte is sent percent-encoded, so blanks, quotes and "=" in the text cannot disturb the
    // form. For "H", 0x48, the high half gives 4 and the low half 8, hence "%48". The byte is
    // unsigned because a negative char would index outside kHex.
    for (const unsigned char ch : text) {
      static const char kHex[] = "0123456789ABCDEF";
      form += {'%', kHex[ch >> 4], kHex[ch & 15]};
    }
    const Result r = site_.Serve("POST", target, handlertest::Form(), form).answer;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
    // The handler itself sets only the content type; this header has to be added elsewhere on the
    // way through the served route.
    EXPECT_EQ(r.headers.Get("X-Content-Type-Options"), "nosniff");
  }
}

}  // namespace
}  // namespace vrn::web::handler::display
