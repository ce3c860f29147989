// The route table as the server sees it: InitRouter over a real database.

#include "web/routing/routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "store/projects.h"
#include "platform/mapper/engine.h"
#include "store/test_database.h"
#include "store/users.h"
#include "web/handlertest/handlertest.h"
#include "web/util/markdown.h"

namespace vrn::web::routing {
namespace {

using domain::id::ActorID;
using platform::http::Headers;
using platform::http::Result;

constexpr char kForm[] = "application/x-www-form-urlencoded";

// alice (password "secret") owns the public project Shop; so does the user
// "\evil.example", whose name a browser would read as another site in a path.
class RouteTable : public testing::Test {
 protected:
  // Each test gets its own fixture and so starts from the same two users, each owning one public
  // project. A test may therefore rename tables or limit the database without disturbing the next
  // one.
  void SetUp() override {
    for (const std::string name : {"alice", "\\evil.example"}) {
      domain::user::PasswordUser u;
      // Assigns only the User part of the PasswordUser, so the password has to be set separately
      // below before the user is stored.
      static_cast<domain::user::User&>(u) = domain::user::New(name, name, name + "@example.org", false);
      u.Password = "secret";
      store::UsersSQL(db_.Engine()).Add(u);
      store::ProjectsSQL(db_.Engine())
          .Add(domain::project::NewProject("Shop", ActorID(name), "", domain::visibility::Public));
    }
    // Uses the overload without stores, which works on the process-wide engine. db_ therefore has
    // to exist first; as a member it is constructed before SetUp runs.
    routes_ = InitRouter();
  }

  // Sends one request through the whole route table and captures what is written to stderr
  // meanwhile. log_ is replaced on each call, so a test has to inspect it before it serves again.
  Result serve(const std::string& method, const std::string& target, const Headers& headers = {},
               const std::string& body = {}) {
    Result r;
    log_ = handlertest::StderrOf([&] { r = handlertest::Call(routes_, method, target, headers, body); });
    return r;
  }

  // Signs in as alice with a form body. The password goes into the body as it is, so it must not
  // hold characters such as & or % that mean something in a form. A Content-Type in extra is
  // overwritten.
  Result signIn(const std::string& password, const Headers& extra = {}) {
    Headers h = extra;
    h.Set("Content-Type", kForm);
    return serve("POST", "/signin", h, "inputIdentifier=alice&inputPassword=" + password);
  }

  // Declared before routes_, hence destroyed after it: the handler never outlives the database it
  // works on.
  store::TestDatabase db_;
  platform::http::Handler routes_;
  std::string log_;
};

TEST_F(RouteTable, Redirects) {
  struct Case {
    std::string method, target;
    int status;
    std::string location;
  };
  // A 301 corrects the spelling of a path and keeps the query: /alice//Shop/?tab=1 becomes
  // /alice/Shop/?tab=1. A 303 leads to another page and drops it, as /explore/a/b/c?x=1 shows. The
  // backslash has to stay %5C in the Location, because browsers read a leading "/\" like "//",
  // which would make evil.example the host.
  for (const auto& [method, target, status, location] : std::vector<Case>{
           {"GET", "/", 303, "/explore"},
           {"HEAD", "/", 303, "/explore"},
           {"GET", "/explore", 301, "/explore/"},
           {"GET", "/explore/", 303, "/explore/projects"},
           {"GET", "/explore/unknown", 303, "/explore/projects"},
           {"GET", "/explore/a/b/c?x=1", 303, "/explore/projects"},
           {"GET", "//explore/?q=1", 301, "/explore/?q=1"},
           {"GET", "/alice/Shop", 301, "/alice/Shop/"},
           {"GET", "/alice//Shop/?tab=1", 301, "/alice/Shop/?tab=1"},
           {"GET", "/alice/Shop/", 303, "/alice/Shop/dashboard"},
           {"HEAD", "/alice/Shop/", 303, "/alice/Shop/dashboard"},
           {"GET", "/alice/Shop/testcases/save", 303, "/alice/Shop/"},
           {"GET", "/alice/Shop/testsequences/save", 303, "/alice/Shop/"},
           {"GET", "/alice/Shop/testcases/save/?a=b", 301, "/alice/Shop/testcases/save?a=b"},
           {"GET", "/%5Cevil.example/Shop/", 303, "/%5Cevil.example/Shop/dashboard"},
           {"GET", "/\\evil.example/Shop/", 303, "/%5Cevil.example/Shop/dashboard"},
           {"GET", "/%5Cevil.example/Shop/testcases/save", 303, "/%5Cevil.example/Shop/"},
       }) {
    SCOPED_TRACE(method + " " + target);
    const auto a = serve(method, target);
    EXPECT_EQ(a.status, status);
    // A missing Location header fails here too, since an absent value does not equal a string.
    EXPECT_EQ(a.headers.Get("Location"), location);
  }
}

TEST_F(RouteTable, PathsAndMethodsWithoutRouteGetTheRoutersPages) {
  // Titles are compared as they stand in the HTML, so the apostrophe appears as its entity.
  const std::string notFound = "The page you requested doesn&#39;t exist.";
  const std::string notAllowed = "Method not allowed.";
  struct Case {
    std::string method, target;
    int status;
    std::string title;
    bool modal;
  };
  // Each kind of answer is asked for with and without fragment=true, which turns the full page
  // into a modal with the same status and title.
  for (const auto& c : std::vector<Case>{
           {"GET", "/no/such/route/at/all", 404, notFound, false},
           {"GET", "/no/such/route/at/all?fragment=true", 404, notFound, true},
           {"GET", "/alice/Shop/no/such/page", 404, notFound, false},
           {"GET", "/data/projects/alice/Shop/", 404, notFound, false},
           {"GET", "/signin", 405, notAllowed, false},
           {"GET", "/signin?fragment=true", 405, notAllowed, true},
           {"OPTIONS", "/explore/", 405, notAllowed, false},
           {"OPTIONS", "/static/css/site.css", 405, notAllowed, false},
           // The catch-all passes it on; the project prefix has no POST route there.
           {"POST", "/static/app.css", 405, notAllowed, false},
       }) {
    SCOPED_TRACE(c.method + " " + c.target);
    const auto a = serve(c.method, c.target);
    EXPECT_EQ(a.status, c.status);
    const auto page = handlertest::ReadErrorPage(a.body);
    // Stops the test when the body is no error page, because the next lines dereference the
    // result.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, c.title);
    EXPECT_EQ(page->modal, c.modal);
    EXPECT_FALSE(a.headers.Has("Allow"));
  }
}

TEST_F(RouteTable, ProjectRoutesRunTheProjectChainFirst) {
  EXPECT_EQ(handlertest::PageTitle(serve("GET", "/nobody/Shop/")), "Requested container doesn&#39;t exist!");
  // For an existing project this path redirects with 303 (see Redirects), so getting the error
  // page instead proves that the loader ran before the route's own handler.
  EXPECT_EQ(handlertest::PageTitle(serve("GET", "/alice/Nothing/testcases/save")),
            "The project you requested doesn&#39;t exist.");
}

TEST_F(RouteTable, SignInAndOut) {
  EXPECT_EQ(signIn("wrong").status, 401);

  const auto in = signIn("secret");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.headers.Get("dashboard"), "alice");
  const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
  // The lines below cut the cookie apart, which means nothing without one, so the test ends here
  // if it is missing.
  ASSERT_FALSE(cookie.empty());
  // A browser sends back only name=value. Everything from the first semicolon on is an attribute
  // meant for the browser and is cut off.
  const Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};

  const auto again = serve("POST", "/signin", session, "");
  EXPECT_EQ(again.status, 400);  // already signed in: the Auth filter read the session

  const auto out = serve("POST", "/signout", session, "");
  EXPECT_EQ(out.status, 200);
  // Max-Age=0 tells the browser to drop its cookie at once.
  EXPECT_NE(out.headers.Get("Set-Cookie").value_or("").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(serve("POST", "/signout", {}, "").status, 400);  // nobody signed in

  // Keeps the real cookie name and replaces only the value, so that the session code looks at it
  // instead of ignoring an unknown cookie.
  const Headers forged{{"Cookie", cookie.substr(0, cookie.find('=')) + "=forged"}};
  EXPECT_EQ(handlertest::PageTitle(serve("GET", "/alice/Shop/", forged)), "Invalid cookie!");
}

// Sign-out ends the session on the server: a copy of the cookie, taken
// while it was valid, signs nobody in afterwards and is no error either.
TEST_F(RouteTable, ACopiedCookieEndsAtSignOut) {
  const auto in = signIn("secret");
  ASSERT_EQ(in.status, 200);
  const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
  const Headers copy{{"Cookie", cookie.substr(0, cookie.find(';'))}};
  // The 400 is the sign of being signed in already. It proves that the copy worked before
  // sign-out, without which the checks below would show nothing.
  ASSERT_EQ(serve("POST", "/signin", copy, "").status, 400);  // signed in while valid
  ASSERT_EQ(serve("POST", "/signout", copy, "").status, 200);

  EXPECT_EQ(serve("POST", "/signout", copy, "").status, 400);  // nobody is signed in by it
  EXPECT_EQ(handlertest::PageTitle(serve("POST", "/signout", copy, "")), "Sign out failed.");
  EXPECT_EQ(serve("GET", "/alice/Shop/testcases/", copy).status, 200);  // a visitor's page, not "Invalid cookie!"
  // The ended cookie is sent along with the new sign-in on purpose: it must neither count as
  // signed in, which would give 400, nor block the way to a new session.
  Headers again = copy;
  again.Set("Content-Type", kForm);
  EXPECT_EQ(serve("POST", "/signin", again, "inputIdentifier=alice&inputPassword=secret").status, 200);
}

// Another site must not show our pages in a frame of its own, whatever
// kind of page and whoever answers it.
TEST_F(RouteTable, HTMLAnswersRefuseToBeFramed) {
  struct Case {
    std::string what;
    std::string target;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"a page", "/alice/Shop/testcases/", 200},
           {"a fragment", "/alice/Shop/testcases/?fragment=true", 200},
           {"a print view", "/alice/Shop/testcases/print", 200},
           {"a loader's error page", "/nobody/Shop/", 400},
           {"the router's 404 page", "/alice/Shop/nothing/here", 404},
           {"the router's 405 page as a modal", "/signin?fragment=true", 405},
       }) {
    SCOPED_TRACE(c.what);
    const auto r = serve("GET", c.target);
    EXPECT_EQ(r.status, c.status);
    ASSERT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.headers.Get("X-Frame-Options"), "DENY");
    // Compares the list of all values, so a second policy header would fail the test as well as a
    // missing one.
    EXPECT_EQ(r.headers.Values("Content-Security-Policy"), std::vector<std::string>{"frame-ancestors 'none'"});
  }
}

// Whatever a client sends, the log holds only the lines we write: names
// and bodies with line breaks and terminal controls go through the
// loaders, the list filters, the causes and the request dumps escaped.
TEST_F(RouteTable, HostileNamesCannotForgeLogLines) {
  struct Case {
    std::string what;
    std::string method;
    std::string target;
    std::string body;
    int status;
  };
  // The escapes decode to a line feed, a carriage return, ESC and the Unicode line breaks U+0085
  // and U+2028. Written raw, "/x%0aFORGED..." would put FORGED at the start of a log line of its
  // own.
  for (const auto& c : std::vector<Case>{
           {"an unknown container", "GET", "/x%0aFORGED%20Handler%20error.%0d%1b[2K%c2%85%e2%80%a8/demo/", "", 400},
           {"a label filter", "GET", "/alice/Shop/testcases/?filter=[1,%0a%22FORGED%22]", "", 400},
           {"an unknown project", "GET", "/alice/x%0aFORGED%1b[2K/testcases/", "", 404},
           {"a body in the dump", "POST", "/nobody/Shop/testcases/save", "a=1\nFORGED=\r\x1b\u2028\xc2\x85", 400},
       }) {
    SCOPED_TRACE(c.what);
    Headers h{{"Content-Type", kForm}};
    EXPECT_EQ(serve(c.method, c.target, h, c.body).status, c.status);
    // Without this the checks below would also pass on a log that leaves the name out.
    ASSERT_NE(log_.find("FORGED"), std::string::npos) << "the hostile name is logged at all";
    std::size_t start = 0;
    // start is the first character of the current line and moves past each line feed found, so the
    // six characters compared are the line's beginning.
    for (std::size_t end; (end = log_.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_NE(log_.substr(start, 6), "FORGED") << log_;
    }
    for (const std::string raw : {"\x1b", "\u2028", "\u0085"}) {
      EXPECT_EQ(log_.find(raw), std::string::npos) << log_;
    }
    // The log may hold carriage returns, but only as half of a CRLF pair. One at the very end of
    // the log fails too, as substr then returns a single character.
    for (std::size_t cr = log_.find('\r'); cr != std::string::npos; cr = log_.find('\r', cr + 1)) {
      EXPECT_EQ(log_.substr(cr, 2), "\r\n") << "a carriage return of the client's in " << log_;
    }
  }
}

// A disk that fills during a write is no bug of ours: the client learns
// that the server is out of space, and the log says so once, with the
// database's own error.
TEST_F(RouteTable, AFullDiskAnswersInsufficientStorage) {
  // Signing in has to come before the limit is set, because the session store works on the same
  // database.
  const auto in = signIn("secret");
  const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
  Headers h{{"Cookie", cookie.substr(0, cookie.find(';'))}, {"Content-Type", kForm}};
  {
    // Every connection the engine keeps may not grow the file any more.
    std::vector<std::unique_ptr<platform::mapper::Session>> held;
    // SQLite keeps max_page_count per connection. Holding 16 sessions at once makes the engine
    // hand out different connections; taken one after another, they could all be the same one.
    for (int i = 0; i < 16; ++i) held.push_back(std::make_unique<platform::mapper::Session>(db_.Engine()));
    for (auto& s : held) {
      const int64_t pages = s->Query("PRAGMA page_count").at(0).At(std::size_t{0}).Int();
      // The limit becomes the present size: with 40 pages in the file, the write that needs page
      // 41 fails as on a full disk. Leaving the block gives the connections back for the request
      // below.
      s->Exec("PRAGMA max_page_count = " + std::to_string(pages));
    }
  }
  // The longest biography a profile takes still needs pages the file may not add.
  const std::string bio(web::util::kMaxMarkdownBytes, 'b');
  const auto r = serve("PUT", "/users/alice/settings", h,
                       "user=alice&userPassword=secret&email=alice%40example.org&newPassword=&isShownPublic=true"
                       "&isEmailPublic=false&bio=" + bio);
  EXPECT_EQ(r.status, 507);
  EXPECT_EQ(handlertest::PageTitle(r), "Insufficient storage.");
  std::size_t entries = 0;
  for (std::size_t at = log_.find("Handler error."); at != std::string::npos; at = log_.find("Handler error.", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << log_;
  // The doubled backslashes expect the database's multi-line error on one log line, with its line
  // feed and tab written as \n and \t. The single \n are real line ends.
  EXPECT_NE(log_.find("Handler error. Status: Insufficient Storage\nThe server is out of storage space.\n"
                      "    Caused by: 1 error occurred:\\n\\t* database or disk is full"),
            std::string::npos)
      << log_;
  EXPECT_EQ(log_.find("Recovered from panic"), std::string::npos) << log_;
}

TEST_F(RouteTable, WritesFromAnotherSiteAreRefusedBeforeTheSessionIsRead) {
  // The password is right, so only the Origin, whose host differs from Host, can be the reason for
  // the refusal.
  const auto refused = signIn("secret", {{"Host", "shop.example"}, {"Origin", "http://evil.example"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(handlertest::PageTitle(refused), "Request from another site refused.");
  // No cookie means that the refused request did not start a session.
  EXPECT_FALSE(refused.headers.Has("Set-Cookie"));
  EXPECT_EQ(signIn("secret", {{"Host", "shop.example"}, {"Origin", "http://shop.example"}}).status, 200);
  // A request without an Origin header passes the check.
  EXPECT_EQ(signIn("secret").status, 200);
}

TEST_F(RouteTable, AFailingHandlerGetsTheFailurePageAndTheRoutesServeOn) {
  // With the table renamed, the lookup behind the project files fails in the database, which
  // stands for an unexpected error inside a handler.
  db_.Engine().Exec("ALTER TABLE projects RENAME TO projects_away");
  const auto failed = serve("GET", "/data/projects/alice/Shop/projectimage/image.png");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(handlertest::PageTitle(failed), "Not yet recognized error!");
  EXPECT_NE(log_.find("Recovered from panic with following error:"), std::string::npos) << log_;

  db_.Engine().Exec("ALTER TABLE projects_away RENAME TO projects");
  // The same handler object answers again after the failure: a plain 404 for an image that is not
  // there, no longer a 500.
  EXPECT_EQ(serve("GET", "/data/projects/alice/Shop/projectimage/image.png").status, 404);
  EXPECT_EQ(serve("GET", "/").status, 303);
}

}  // namespace
}  // namespace vrn::web::routing
