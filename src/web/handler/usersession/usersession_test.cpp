/*
 * Sends whole requests to the sign-in and sign-out handlers and compares status, body, headers and
 * log with what a browser and a maintainer should see. A fake user store works beside the real
 * session store, which is wrapped so that starting or ending a session can fail on demand. The
 * throttle tests give it a clock that stands still until a test moves it, so minutes pass without
 * sleeping and waits come out exact. Tables of cases build their handlers anew for each row, since
 * failures counted in one row would otherwise shut out the next. The last test calls the throttle
 * directly to see what it keeps.
 */
#include "web/handler/usersession/usersession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/handlertest/fakes.h"
#include "web/handlertest/handlertest.h"
#include "web/sessions/sessions.h"

namespace vrn::web::handler::usersession {
namespace {

using domain::user::User;
using handlertest::LogHead;
using handlertest::Outcome;
using platform::http::Answer;
using platform::http::Request;

// The space in the name shows the encodings apart: it is "jane+doe" in a form body and
// "jane%20doe" in the dashboard header. The password is not part of the record; the fixtures hand
// it to the user store.
User jane() {
  User u;
  u.Name = "jane doe";
  u.DisplayName = "Jane";
  u.Email = "jane@example.com";
  return u;
}

// The real session store, with starting and ending that can be made to fail.
class FlakySession : public Handler {
 public:
  explicit FlakySession(std::shared_ptr<const sessions::userDAO> users)
      : store_(platform::securecookie::Store(std::string(64, 'k'), sessions::cookieAge), std::move(users),
               platform::timeutil::Time::Now()) {}
  // Throws before the real store is called, so a failed ending has written no cookie to the
  // answer. The exception's text is what the tests expect in the log as the cause.
  void EndFor(Answer& w, Request& r, const User& u) const override {
    if (failEnd) throw std::runtime_error("no answer to write to");
    store_.EndFor(w, r, u);
  }
  std::optional<User> GetCurrent(Request& r) const override { return store_.GetCurrent(r); }
  // Fails before anything is written, as EndFor does, so a test can demand that a failed sign-in
  // sets no cookie.
  void StartFor(Answer& w, Request& r, const User& u) const override {
    if (failStart) throw std::runtime_error("no answer to write to");
    store_.StartFor(w, r, u);
  }
  const std::string& CookieName() const { return store_.CookieName(); }
  bool failStart = false;
  bool failEnd = false;

 private:
  sessions::Store store_;
};

// Form-encoded: it decodes to "jane doe" and "s3cret!", the name from jane() and the password
// Fixture registers.
constexpr char kSignInBody[] = "inputIdentifier=jane+doe&inputPassword=s3cret%21";

// Requests that name no address share the default one, and so share one count in a handler's
// throttle.
Outcome post(const platform::http::Handler& h, const std::string& target, const std::string& body,
             const std::string& cookie, const std::string& remoteAddr = "127.0.0.1:50000") {
  return handlertest::Serve(h, "POST", target, handlertest::Form(cookie), body, remoteAddr);
}

struct Fixture {
  Fixture() { users->Add(jane(), "s3cret!"); }
  // The order of the members matters, as each initialiser uses earlier ones. One user store serves
  // both the credentials check and the session store, so failValidate breaks the first and failGet
  // the reading of a session.
  std::shared_ptr<handlertest::FakeUsers> users = std::make_shared<handlertest::FakeUsers>();
  std::shared_ptr<FlakySession> session = std::make_shared<FlakySession>(users);
  platform::http::Handler signIn = NewSigninHandler({.Auth = users, .Sessions = session});
  platform::http::Handler signOut = NewSignoutHandler(session);

  // The cookie pair of a signed-in browser.
  std::string signedInCookie() const {
    // Cuts the attributes off at the first ';' and leaves the "name=value" pair that a browser
    // sends back. If the sign-in set no cookie, find returns npos and the result is an empty
    // string.
    const auto set = post(signIn, "/signin", kSignInBody, "").answer.headers.Get("Set-Cookie").value_or("");
    return set.substr(0, set.find(';'));
  }
};

using Breakage = std::function<void(Fixture&)>;

// The outcome of a request from a browser, signed in or not, after breakIt
// has made a part fail.
Outcome attempt(
    platform::http::Handler Fixture::*handler, const std::string& target, const std::string& body, bool signedIn,
    const Breakage& breakIt = [](Fixture&) {}) {
  Fixture f;
  // The browser signs in while all parts still work; were breakIt run first, it could spoil this
  // preparation instead of the request under test.
  const std::string cookie = signedIn ? f.signedInCookie() : "";
  breakIt(f);
  return post(f.*handler, target, body, cookie);
}

// Whichever identifier is typed, the header must carry the user's name: "jane%40example.com" is
// also answered with "jane%20doe".
TEST(SignIn, ByNameOrEmailAnswers200WithTheDashboardHeaderAndTheCookie) {
  for (const std::string identifier : {"jane+doe", "jane%40example.com"}) {
    SCOPED_TRACE(identifier);
    Fixture f;
    const auto [answer, log] =
        post(f.signIn, "/signin", "inputIdentifier=" + identifier + "&inputPassword=s3cret%21", "");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.headers.Get("dashboard"), "jane%20doe");
    EXPECT_EQ(log, "");
    const auto set = answer.headers.Values("Set-Cookie");
    // Stops the row here if the cookie is missing, as the lines below index into the list.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set[0].starts_with(f.session->CookieName() + "=")) << set[0];
    // 1209600 seconds are 14 days of 86400. Only the ends of the cookie and its path are compared,
    // since the value in between is the session store's own.
    EXPECT_TRUE(set[0].ends_with("; Max-Age=1209600; HttpOnly; SameSite=Lax")) << set[0];
    EXPECT_NE(set[0].find("; Path=/;"), std::string::npos) << set[0];

    // Shows that the cookie's value works: sent back in a new request, it must lead the session
    // store to the same user.
    Request next("GET", "/", {{"Cookie", set[0].substr(0, set[0].find(';'))}});
    const auto user = f.session->GetCurrent(next);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Name, "jane doe");
  }
}

TEST(SignIn, RefusalsArePlainTextsAndSetNoCookie) {
  const std::string unauthorized = "The given user doesn't exist or the given password doesn't match the username.";
  struct Case {
    std::string what;
    std::string target;
    std::string body;
    bool signedIn;
    int wantStatus;
    std::string wantBody;
    std::vector<std::string> wantLog;
  };
  // The query row carries the right password in the target and none in the body, so its 401 shows
  // that the query is not read. Wrong credentials are ordinary and log nothing, while a sign-in on
  // top of a session is logged.
  for (const auto& c : std::vector<Case>{
           {"wrong password", "/signin", "inputIdentifier=jane+doe&inputPassword=guess", false, 401, unauthorized, {}},
           {"unknown user", "/signin", "inputIdentifier=john&inputPassword=s3cret%21", false, 401, unauthorized, {}},
           {"password in the query",
            "/signin?inputPassword=s3cret%21",
            "inputIdentifier=jane+doe",
            false,
            401,
            unauthorized,
            {}},
           {"signed in already",
            "/signin",
            kSignInBody,
            true,
            400,
            "We don't know how you got here, but your tried to sign in while you are already signed in. If you want "
            "to sign in with a different account please sign out first ;)",
            {"Handler error. Status: Bad Request", "User tried to sign in while there is already a signed in in user!",
             "    Created at: signin.cpp"}},
       }) {
    SCOPED_TRACE(c.what);
    const auto [answer, log] = attempt(&Fixture::signIn, c.target, c.body, c.signedIn);
    EXPECT_EQ(answer.status, c.wantStatus);
    EXPECT_EQ(answer.body, c.wantBody);
    // This also holds for the browser that was signed in already: the refusal leaves its session
    // cookie as it was.
    EXPECT_FALSE(answer.headers.Has("Set-Cookie"));
    EXPECT_FALSE(answer.headers.Has("dashboard"));
    EXPECT_EQ(LogHead(log), c.wantLog);
  }
}

TEST(SignIn, FailuresAnswer500AndLogTheirCause) {
  struct Case {
    std::string what;
    bool signedIn;  // only a present cookie makes the session store ask for its user
    Breakage breakIt;
    std::string wantBody;
    std::vector<std::string> wantLog;
  };
  // The user as the log prints it. jane() sets no registration date, biography or flags, so these
  // show their zero values.
  const std::string userRecord =
      "&{DisplayName:Jane Name:jane doe Email:jane@example.com RegistrationDate:0001-01-01T00:00:00Z IsAdmin:false "
      "Biography: IsShownPublic:false IsEmailPublic:false}";
  // Each row breaks one step of the sign-in, in the order in which the handler reaches them:
  // reading the session, checking the password, starting the session. The visitor gets an apology
  // without the cause, which goes to the log alone.
  for (const auto& c : std::vector<Case>{
           {"session unreadable",
            true,
            [](Fixture& f) { f.users->failGet = true; },
            "We were unable to check the current session status. The cookie monster probably stole your cookies :o",
            {"Handler error. Status: Internal Server Error", "Unable to get current session!",
             "    Created at: signin.cpp", "    Caused by: database is locked", "Request was:"}},
           {"credentials cannot be checked",
            false,
            [](Fixture& f) { f.users->failValidate = true; },
            "We were unable to check your credentials. We don't know how this happened and are terribly sorry :|",
            {"Handler error. Status: Internal Server Error", "Authentication error occurred for user <nil>",
             "    Created at: signin.cpp", "    Caused by: hash cannot be checked", "Request was:"}},
           {"session cannot start",
            false,
            [](Fixture& f) { f.session->failStart = true; },
            "We were unable to start your session. This is our fault. We don't know how this happened and are "
            "terribly sorry :|",
            {"Handler error. Status: Internal Server Error", "Unable to start session for user " + userRecord,
             "    Created at: signin.cpp", "    Caused by: no answer to write to", "Request was:"}},
       }) {
    SCOPED_TRACE(c.what);
    const auto [answer, log] = attempt(&Fixture::signIn, "/signin", kSignInBody, c.signedIn, c.breakIt);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, c.wantBody);
    EXPECT_FALSE(answer.headers.Has("Set-Cookie"));
    EXPECT_EQ(LogHead(log), c.wantLog);
    // The log includes the request, so the password could slip in with the body. "s3cret" is
    // common to the encoded and the decoded form, and one search finds either.
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  }
}

TEST(SignOut, EndsTheSessionWithAnExpiredCookie) {
  Fixture f;
  // The cookie comes from a real sign-in on the same fixture, so the session store that ends the
  // session is the one that started it.
  const auto [answer, log] = post(f.signOut, "/signout", "", f.signedInCookie());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(log, "");
  // Comparing the whole list also proves that there is just one cookie. The empty value, the past
  // date and Max-Age=0 make the browser drop it, and the path matches that of the sign-in's
  // cookie, without which the browser would keep the old one.
  EXPECT_EQ(answer.headers.Values("Set-Cookie"),
            std::vector<std::string>{f.session->CookieName() +
                                     "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0; HttpOnly; "
                                     "SameSite=Lax"});
}

TEST(SignOut, FailuresAnswerModalErrorPages) {
  struct Case {
    std::string what;
    bool signedIn;
    Breakage breakIt;
    int wantStatus;
    std::string wantMessage;
    std::vector<std::string> wantLog;
  };
  // Only the first row is the visitor's own doing and gets 400; the other two break the session
  // store's reading or ending and get 500. Unlike sign-in, which answers in plain text, these
  // messages sit inside HTML, so the body is searched for them and not compared whole.
  for (const auto& c : std::vector<Case>{
           // Also a second sign-out: the browser has dropped the expired cookie.
           {"not signed in",
            false,
            [](Fixture&) {},
            400,
            "It seems you tried to sign out without being signed in. So don't worry you are signed out already ;) "
            "<br>You might need to <a href='javascript:window.location.reload();'>refresh</a> the page in order to "
            "visually see that you're signed out.",
            {"Handler error. Status: Bad Request", "Tried to sign out while no user is signed in!",
             "    Created at: signout.cpp", "Request was:"}},
           {"session unreadable",
            true,
            [](Fixture& f) { f.users->failGet = true; },
            500,
            "We were unable to check the current session status. The cookie monster probably stole your cookies :o",
            {"Handler error. Status: Internal Server Error", "Unable to get currently signed in user!",
             "    Created at: signout.cpp", "    Caused by: database is locked", "Request was:"}},
           {"session cannot end",
            true,
            [](Fixture& f) { f.session->failEnd = true; },
            500,
            "We were unable to end your session. This is our fault. We don't know how this happened and are "
            "terribly sorry :|",
            {"Handler error. Status: Internal Server Error", "Session can't be ended for user \"jane doe\".",
             "    Created at: signout.cpp", "    Caused by: no answer to write to", "Request was:"}},
       }) {
    SCOPED_TRACE(c.what);
    const auto [answer, log] = attempt(&Fixture::signOut, "/signout", "", c.signedIn, c.breakIt);
    EXPECT_EQ(answer.status, c.wantStatus);
    EXPECT_TRUE(answer.body.starts_with("<div class=\"modal")) << answer.body;
    EXPECT_NE(answer.body.find("Sign out failed."), std::string::npos);
    EXPECT_NE(answer.body.find(c.wantMessage), std::string::npos) << answer.body;
    // A browser whose sign-out failed keeps its cookie and so can try again.
    EXPECT_FALSE(answer.headers.Has("Set-Cookie"));
    EXPECT_EQ(LogHead(log), c.wantLog);
  }
}

// A password bcrypt cannot take in whole is a wrong password, whether or not
// the account exists: the answer must not tell which.
TEST(SignIn, OverlongPasswordsAreWrongPasswordsForEveryAccount) {
  // One site serves both identifiers: each fails once, which is far below the throttle's limit, so
  // neither answer can be a 429.
  handlertest::Site site;
  site.AddUser("alice", "secret");
  // 600 bytes are far beyond the 72 that bcrypt takes.
  const std::string overlong(600, 'p');
  for (const std::string identifier : {"alice", "nobody"}) {
    SCOPED_TRACE(identifier);
    const auto [answer, log] = site.Serve("POST", "/signin", handlertest::Form(),
                                          "inputIdentifier=" + identifier + "&inputPassword=" + overlong);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, "The given user doesn't exist or the given password doesn't match the username.");
    // An empty log shows that the overlong password was handled as a wrong one and not as a failed
    // check, which would answer 500.
    EXPECT_EQ(LogHead(log), std::vector<std::string>{});
  }
}

// The e-mail address follows from the name, so "max%40example.com" in a form reaches the account
// "max".
User userNamed(const std::string& name) {
  User u;
  u.Name = name;
  u.DisplayName = name;
  u.Email = name + "@example.com";
  return u;
}

// A sign-in handler whose throttle reads a clock the test moves.
struct Throttled {
  // All three accounts share one password, so kRight is right for each of them.
  Throttled() {
    users->Add(jane(), "s3cret!");
    users->Add(userNamed("max"), "s3cret!");
    users->Add(userNamed("carol"), "s3cret!");
  }
  // Declared before the throttle, whose constructor already reads the clock. The starting point is
  // of no matter, as only differences between times count.
  std::chrono::steady_clock::time_point now{};
  std::shared_ptr<handlertest::FakeUsers> users = std::make_shared<handlertest::FakeUsers>();
  std::shared_ptr<FlakySession> session = std::make_shared<FlakySession>(users);
  // The clock holds a pointer to this object, so a Throttled must stay where it was built: a
  // copy's throttle would still read the first one's time.
  std::shared_ptr<Throttle> throttle = std::make_shared<Throttle>([this] { return now; });
  platform::http::Handler signIn = NewSigninHandler({.Auth = users, .Sessions = session}, throttle);

  // Identifier and password go into the body as they are, so callers pass them form-encoded. No
  // cookie is sent: an attempt after a successful one is still a signed-out browser's and is not
  // refused with 400.
  platform::http::Result tryAs(const std::string& identifier, const std::string& password, const std::string& address) {
    return post(signIn, "/signin", "inputIdentifier=" + identifier + "&inputPassword=" + password, "", address).answer;
  }
  void wait(std::chrono::milliseconds d) { now += d; }
};

constexpr char kRight[] = "s3cret%21";
constexpr char kTooMany[] =
    "There were too many failed attempts to sign in. Please wait a minute before you try again.";

TEST(SignIn, TenFailuresOfAnAddressOrOnAnIdentifierWithinAMinuteShutOutWhoMadeThem) {
  struct Case {
    std::string what;
    std::function<void(Throttled&)> fail;  // ten failures
    std::string address;                   // of the attempt that follows, with the right password
  };
  // In the first, third and fourth rows each identifier fails once and the address count reaches
  // ten. In the second each address fails once and the identifier's count reaches ten, so only an
  // address that took part is refused.
  for (const auto& c : std::vector<Case>{
           {"one address trying many accounts",
            [](Throttled& t) {
              // The attempt that follows comes from port 4001 and not 4000: a new connection must
              // not open a new count.
              for (int i = 0; i < 10; ++i) t.tryAs("user" + std::to_string(i), "guess", "10.0.0.1:4000");
            },
            "10.0.0.1:4001"},
           {"many addresses trying one account, one of them again",
            [](Throttled& t) {
              for (int i = 0; i < 10; ++i) t.tryAs("jane+doe", "guess", "10.0.0." + std::to_string(i) + ":4000");
            },
            "10.0.0.3:4001"},
           {"one IPv6 address trying many accounts",
            [](Throttled& t) {
              for (int i = 0; i < 10; ++i) t.tryAs("user" + std::to_string(i), "guess", "[::1]:" + std::to_string(i));
            },
            "[::1]:9"},
           {"the addresses of one IPv6 network trying many accounts",
            [](Throttled& t) {
              // The ten addresses, and the one that tries afterwards, differ only past the first
              // 64 bits and so share one count.
              for (int i = 0; i < 10; ++i) {
                t.tryAs("user" + std::to_string(i), "guess", "[2001:db8:0:1::" + std::to_string(i + 1) + "]:4000");
              }
            },
            "[2001:db8:0:1:ffff::1]:4000"},
       }) {
    SCOPED_TRACE(c.what);
    Throttled t;
    c.fail(t);
    t.users->failValidate = true;  // the shut-out attempt is not checked at all
    const auto refused = t.tryAs("jane+doe", kRight, c.address);
    EXPECT_EQ(refused.status, 429);
    // The clock has not moved since the failures, so the whole window is left.
    EXPECT_EQ(refused.headers.Get("Retry-After"), "60");
    EXPECT_EQ(refused.body, kTooMany);
    EXPECT_FALSE(refused.headers.Has("Set-Cookie"));
  }
}

TEST(SignIn, TheShutOutEndsWithItsMinute) {
  Throttled t;
  for (int i = 0; i < 10; ++i) {
    // The failures fall at seconds 0, 2 and so on to 18, and the clock ends at 20. The tenth is
    // still checked, as only nine were counted before it.
    EXPECT_EQ(t.tryAs("jane+doe", "guess", "10.0.0.1:4000").status, 401);
    t.wait(std::chrono::seconds(2));
  }
  // The minute began with the first failure, 20 seconds ago.
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").headers.Get("Retry-After"), "40");
  // The clock is at 59.5 seconds. The half second left is rounded up, since a 0 would mean that
  // the password may be checked now.
  t.wait(std::chrono::milliseconds(39500));
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").headers.Get("Retry-After"), "1");
  // At exactly 60 seconds the first failure ends and nine are left, one below the limit. The wait
  // is over although the last failure is only 42 seconds old.
  t.wait(std::chrono::milliseconds(500));
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").status, 200);
}

TEST(SignIn, FailuresSpreadOverMoreThanAMinuteOrEndedByASuccessDoNotShutOut) {
  Throttled t;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.tryAs("jane+doe", "guess", "10.0.0.1:4000").status, 401);
  // This success clears the nine failures from both counts; without that, the second of the next
  // nine guesses would already meet a full count.
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").status, 200);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.tryAs("jane+doe", "guess", "10.0.0.1:4000").status, 401);
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").status, 200);  // 18 failures, but a success between

  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.tryAs("jane+doe", "guess", "10.0.0.1:4000").status, 401);
  // All nine failures were made at one instant, so all end together here.
  t.wait(std::chrono::seconds(60));
  EXPECT_EQ(t.tryAs("jane+doe", "guess", "10.0.0.1:4000").status, 401);  // the first of a new minute
  // Had the nine outlived their minute, the guess before would have been the tenth failure and
  // this attempt would get 429.
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.0.0.1:4000").status, 200);
}

// An attempt: the identifier, right or wrong, and the client's address.
struct Attempt {
  // Form-encoded, as it is put into the body unchanged.
  std::string identifier;
  bool right;
  // Without a port, which the test adds.
  std::string address;
};

// n wrong guesses at the identifier, each from an address of its own.
std::vector<Attempt> spread(const std::string& identifier, int n, int firstAddress) {
  std::vector<Attempt> out;
  for (int i = 0; i < n; ++i) out.push_back({identifier, false, "10.1.0." + std::to_string(firstAddress + i)});
  return out;
}

std::vector<Attempt> from(const std::string& address, const std::string& identifier, int n) {
  return std::vector<Attempt>(n, Attempt{identifier, false, address});
}

// Keeps the order of the parts, which counts where a success stands between two groups of
// failures: it forgives only what came before it.
std::vector<Attempt> join(std::vector<std::vector<Attempt>> parts) {
  std::vector<Attempt> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Guesses count against the identifier as typed, never against the account
// it reaches, and against the address they come from; past its limit an
// identifier holds back only the addresses that failed on it; the right
// password forgives only what its own address guessed at its own
// identifier.
TEST(SignIn, TheThrottleCountsPerTypedIdentifierAndPerAddress) {
  struct Case {
    std::string what;
    std::vector<Attempt> before;
    Attempt then;  // always with the right password
    int want;
  };
  for (const auto& c : std::vector<Case>{
           {"guesses by name and by e-mail address do not add up",
            join({spread("jane+doe", 5, 0), spread("jane%40example.com", 5, 5)}),
            {"jane+doe", true, "10.1.0.0"},
            200},
           {"guesses by e-mail address leave the name open to the guessers",
            spread("jane%40example.com", 10, 0),
            {"jane+doe", true, "10.1.0.0"},
            200},
           {"guesses by name leave the e-mail address open to the guessers",
            spread("jane+doe", 10, 0),
            {"jane%40example.com", true, "10.1.0.0"},
            200},
           {"an identifier past its limit holds back the addresses that guessed",
            spread("jane+doe", 10, 0),
            {"jane+doe", true, "10.1.0.7"},
            429},
           {"an identifier past its limit lets an address that did not guess check",
            spread("jane+doe", 10, 0),
            {"jane+doe", true, "10.2.0.1"},
            200},
           {"guesses at other accounts leave this one open",
            join({spread("max", 5, 0), spread("max%40example.com", 4, 5), spread("nobody", 9, 20)}),
            {"jane+doe", true, "10.2.0.1"},
            200},
           {"an unknown identifier counts as typed",
            spread("nobody", 10, 0),
            {"nobody", true, "10.1.0.3"},
            429},
           {"signing in to one's own account in between keeps the guesses at others",
            join({from("10.3.0.1", "max", 5), {{"carol", true, "10.3.0.1"}}, from("10.3.0.1", "jane+doe", 5)}),
            {"carol", true, "10.3.0.1"},
            429},
           {"the same address's other accounts are not forgiven by a success",
            join({from("10.3.0.1", "max", 9), {{"carol", true, "10.3.0.1"}}, from("10.3.0.1", "max", 1)}),
            {"jane+doe", true, "10.3.0.1"},
            429},
           {"a success forgives other addresses nothing",
            join({spread("jane+doe", 9, 0), {{"jane+doe", true, "10.3.0.1"}}, spread("jane+doe", 1, 9)}),
            {"jane+doe", true, "10.1.0.0"},
            429},
           {"a success forgives its own address's guesses at its own identifier",
            join({from("10.3.0.1", "jane+doe", 9), {{"jane+doe", true, "10.3.0.1"}},
                  from("10.3.0.1", "jane%40example.com", 9)}),
            {"jane+doe", true, "10.3.0.1"},
            200},
           {"other addresses' guesses at other accounts do not shut out an address",
            join({spread("max", 5, 0), spread("carol", 5, 5)}),
            {"jane+doe", true, "10.1.0.1"},
            200},
       }) {
    SCOPED_TRACE(c.what);
    Throttled t;
    for (const auto& a : c.before) {
      const int status = t.tryAs(a.identifier, a.right ? kRight : "guess", a.address + ":4000").status;
      // Each preparing attempt must really have been checked. If one were held back with 429 it
      // would add no failure, and the row would test another state than it describes.
      ASSERT_EQ(status, a.right ? 200 : 401) << a.identifier << " from " << a.address;
    }
    // The port differs from the earlier attempts', so an address is recognised without it.
    const auto answer = t.tryAs(c.then.identifier, kRight, c.then.address + ":5000");
    EXPECT_EQ(answer.status, c.want);
    if (c.want == 429) {
      EXPECT_EQ(answer.body, kTooMany);
    }
  }
}

// User names are public: whatever strangers guess at one, from however many
// addresses, the owner signs in from an address that made no failed try.
TEST(SignIn, StrangersGuessesNeverKeepTheOwnerOut) {
  struct Case {
    std::string what;
    std::function<void(Throttled&)> guess;
  };
  for (const auto& c : std::vector<Case>{
           {"twenty addresses, each until it is held back",
            [](Throttled& t) {
              // The first address fails ten times and is refused on its eleventh try. By then the
              // name is at its limit, so each later address gets one guess checked and is refused
              // from then on.
              for (int a = 0; a < 20; ++a) {
                for (int i = 0; i < 11; ++i) t.tryAs("jane+doe", "guess", "10.5.0." + std::to_string(a) + ":4000");
              }
            }},
           {"one address, a guess every six seconds for two minutes",
            [](Throttled& t) {
              // A guess each six seconds meets nine live failures and is the tenth, so the guesser
              // is never refused and the name's count stays close to its limit throughout.
              for (int i = 0; i < 20; ++i) {
                t.tryAs("jane+doe", "guess", "10.5.1.1:4000");
                t.wait(std::chrono::seconds(6));
                // The owner tries after guesses 4, 9, 14 and 19, which is at 30, 60, 90 and 120
                // seconds.
                if (i % 5 == 4) {
                  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.6.0.1:4000").status, 200) << "after guess " << i;
                }
              }
            }},
           {"by name and by e-mail address from twenty addresses",
            [](Throttled& t) {
              // Odd addresses guess at the name and even ones at the e-mail address, so ten
              // addresses bring each of the two past its own limit.
              for (int a = 0; a < 20; ++a) {
                const std::string identifier = a % 2 ? "jane+doe" : "jane%40example.com";
                for (int i = 0; i < 11; ++i) t.tryAs(identifier, "guess", "10.5.2." + std::to_string(a) + ":4000");
              }
            }},
       }) {
    SCOPED_TRACE(c.what);
    Throttled t;
    c.guess(t);
    for (const std::string identifier : {"jane+doe", "jane%40example.com"}) {
      EXPECT_EQ(t.tryAs(identifier, kRight, "10.6.0.2:4000").status, 200) << identifier;
    }
  }
}

// Guesses on one identifier from many addresses: its own count, then one
// for each address that has not failed on it yet.
TEST(SignIn, GuessesOnOneIdentifierAreBoundedByItsCountAndOnePerFreshAddress) {
  Throttled t;
  std::vector<int> checked;  // wrong passwords checked per address until it was held back
  for (int a = 0; a < 30; ++a) {
    // The bound of 20 ends the loop if no refusal ever comes; the comparison below then fails
    // instead of the test hanging.
    int n = 0;
    while (n < 20 && t.tryAs("jane+doe", "guess", "10.4.0." + std::to_string(a) + ":4000").status == 401) ++n;
    checked.push_back(n);
  }
  // The clock stands still, so no failure ends in between. The first address uses up the name's
  // ten, and each of the other 29 is refused after one guess, because that guess makes it one of
  // those that failed: 39 checks in all.
  std::vector<int> want(30, 1);
  want[0] = 10;
  EXPECT_EQ(checked, want);
}

// Whether an identifier names an account, and by which of its two
// identifiers, shows neither in the answers nor in the counts: a hidden
// e-mail address is answered as an address that nobody has.
TEST(SignIn, AKnownIdentifierIsAnsweredAsAnUnknownOne) {
  struct Case {
    std::string what;
    std::function<void(Throttled&, const std::string& probe)> before;
    std::string address;  // of the probe, a wrong password
  };
  // An empty identifier means the probe itself, which is known only when the row runs. The
  // returned function copies what it captures, as it outlives this call's parameters.
  const auto guessAt = [](const std::string& identifier, int n, int firstAddress) {
    return [=](Throttled& t, const std::string& probe) {
      const std::string guessed = identifier.empty() ? probe : identifier;
      for (int i = 0; i < n; ++i) t.tryAs(guessed, "guess", "10.7.0." + std::to_string(firstAddress + i) + ":4000");
    };
  };
  // By the throttle's rules only the probe past its limit, asked from a guesser, gets 429, and the
  // other rows get 401. The test compares the two answers with each other and not with a fixed
  // status.
  for (const auto& c : std::vector<Case>{
           {"nothing before", guessAt("", 0, 0), "10.7.0.0:5000"},
           {"the account's name past its limit", guessAt("jane+doe", 10, 0), "10.7.0.0:5000"},
           {"the account's name guessed from the probe's address", guessAt("jane+doe", 9, 0), "10.7.0.0:5000"},
           {"the probe itself past its limit, asked from a guesser", guessAt("", 10, 0), "10.7.0.0:5000"},
           {"the probe itself past its limit, asked from elsewhere", guessAt("", 10, 0), "10.7.1.0:5000"},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<platform::http::Result> answers;
    // The first address belongs to jane and the second to nobody. Each gets handlers of its own,
    // or the first probe's failures would count towards the second's.
    for (const std::string probe : {"jane%40example.com", "ghost%40example.com"}) {
      Throttled t;
      c.before(t, probe);
      answers.push_back(t.tryAs(probe, "guess", c.address));
    }
    EXPECT_EQ(answers[0].status, answers[1].status);
    EXPECT_EQ(answers[0].body, answers[1].body);
    // A missing header compares equal to a missing one, so this also covers the rows that are not
    // held back.
    EXPECT_EQ(answers[0].headers.Get("Retry-After"), answers[1].headers.Get("Retry-After"));
  }
}

// No account has an identifier longer than the longest name or e-mail
// address: such a guess is answered as a wrong password, without a check,
// and leaves nothing behind, however many there are.
TEST(SignIn, OverlongIdentifiersAreWrongPasswordsThatNothingCountsOrKeeps) {
  Throttled t;
  t.users->failValidate = true;  // a check would answer 500
  // The shortest identifier that is refused, one byte over the limit, and one of a mebibyte.
  for (const std::size_t bytes : {Throttle::kMaxIdentifierBytes + 1, std::size_t{1} << 20}) {
    // Fifteen tries are more than the ten a count allows: if they were counted, the eleventh would
    // get 429.
    for (int i = 0; i < 15; ++i) {
      const auto answer = t.tryAs(std::string(bytes, 'j'), "guess", "10.8.0.1:4000");
      ASSERT_EQ(answer.status, 401) << bytes << " bytes, try " << i;
      EXPECT_EQ(answer.body, "The given user doesn't exist or the given password doesn't match the username.");
    }
  }
  // Zero covers addresses as well as identifiers, so the guesses did not count against the client
  // either.
  EXPECT_EQ(t.throttle->Kept(), 0u);
  t.users->failValidate = false;
  EXPECT_EQ(t.tryAs("jane+doe", kRight, "10.8.0.1:4000").status, 200);

  // One byte less is as long as an account's identifier may be: counted.
  const std::string longest(Throttle::kMaxIdentifierBytes, 'j');
  // From another address, and with failValidate off again, so that these guesses reach the
  // credentials check and are counted as wrong.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(t.tryAs(longest, "guess", "10.8.0.2:4000").status, 401) << i;
  EXPECT_EQ(t.tryAs(longest, "guess", "10.8.0.2:4000").status, 429);
}

// Whatever was counted, the throttle keeps the addresses and identifiers
// of the last windows only.
TEST(Throttle, KeepsOnlyWhatTheLastWindowsCounted) {
  std::chrono::steady_clock::time_point now{};
  // The clock reads the local variable by reference, which is declared first because the
  // constructor calls it.
  Throttle throttle([&] { return now; });
  for (int a = 0; a < 100; ++a) {
    for (int i = 0; i < 10; ++i) {
      // The numbers run from 0 to 999, so no two addresses share an identifier, and each address
      // stops at the ten failures it may have.
      throttle.Failed("10.9." + std::to_string(a) + ".1:4000", "guess " + std::to_string(a * 10 + i));
    }
  }
  // 100 addresses and 1000 identifiers.
  EXPECT_EQ(throttle.Kept(), 1100u);
  // Exactly one window later all failures have ended, but nothing has been removed: the tables are
  // cleared by the next failure, not by the passing of time.
  now += Throttle::kWindow;
  throttle.Failed("10.9.0.1:4000", "one more");
  EXPECT_EQ(throttle.Kept(), 2u);
  EXPECT_EQ(throttle.RetryAfter("10.9.1.1:4000", "guess 10"), 0);
}

}  // namespace
}  // namespace vrn::web::handler::usersession
