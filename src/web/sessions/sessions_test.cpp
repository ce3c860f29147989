/*
 * Tests the session cookie and the ids behind it, from the names of cookies to the bounds on
 * stored sessions. The Sessions tests sign in through a Store, turn the answer's Set-Cookie into
 * the next request as a browser would, and ask GetCurrent who it is. The SessionIDs tests work on
 * the ids directly. Except in the last test, time comes from a variable that the tests move by
 * hand, so expiry and the order of sessions are exact.
 */
#include "web/sessions/sessions.h"

#include <gtest/gtest.h>

#include <map>

namespace vrn::web::sessions {
namespace {

using domain::user::User;
using platform::http::Answer;
using platform::http::Headers;
using platform::http::Request;
using platform::timeutil::Time;
namespace securecookie = platform::securecookie;

// A user source in memory. It can answer in the three ways the store must tell apart: a user,
// nullopt for a name it lacks, and an exception while failing is set.
class FakeUsers : public userDAO {
 public:
  std::optional<User> Get(const domain::id::ActorID& id) const override {
    if (failing) throw std::runtime_error("database is locked");
    const auto it = users.find(id.Actor());
    if (it == users.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, User> users;
  bool failing = false;
};

// The shown name differs from the name, so code that took one for the other would fail a
// comparison.
User userNamed(const std::string& name) {
  User u;
  u.Name = name;
  u.DisplayName = name + " (shown)";
  return u;
}

// 16 December is day 350 of 2026, so a store booted now names its cookie User-Session2026350957:
// year, day, then 9, 5 and 7 without padding.
const Time kBoot = Time::FromCivil(2026, 12, 16, 9, 5, 7);

// Two stores of one process share the key and the clock; tests build a
// second one with another boot time to stand for a restart.
struct Fixture {
  // The body runs after the members below are initialised, so users already points to the fake.
  Fixture() { users->users = {{"jane doe", userNamed("jane doe")}}; }
  // Stores built here share the users, the ids and the clock and differ in boot time or key alone.
  // The clock lambdas hold this, so the fixture must stay where it was built and outlive its
  // stores.
  Store storeBooted(Time bootTime, std::string key = std::string(64, 'k')) {
    return Store(securecookie::Store(std::move(key), cookieAge, [this] { return now; }), users, bootTime, ids);
  }
  // Ten minutes after the boot, 09:15:07, which is the time of day the cookie's Expires shows.
  Time now = kBoot.Add(600 * platform::timeutil::kSecond);
  std::shared_ptr<FakeUsers> users = std::make_shared<FakeUsers>();
  std::shared_ptr<SessionIDs> ids = std::make_shared<SessionIDs>([this] { return now; });
  // Declared last because its initialiser uses now, users and ids, and members are initialised in
  // the order they are declared.
  Store store = storeBooted(kBoot);
};

std::vector<std::string> setCookiesOf(const Answer& answer) { return answer.Finished().headers.Values("Set-Cookie"); }

// The request a browser sends after the answer's cookie was set.
Request requestAfter(const Answer& answer) {
  const auto set = setCookiesOf(answer);
  Headers h;
  // Keeps what stands before the first semicolon, the name=value pair, since a browser does not
  // send the attributes back. An answer that set no cookie gives a request without one.
  if (!set.empty()) h.Add("Cookie", set.front().substr(0, set.front().find(';')));
  return Request("GET", "/", h);
}

// Signs in with a request that has no cookie. The name need not be known to FakeUsers, which is
// how the tests get a valid session for a missing user.
Answer signedIn(const Store& store, const std::string& name) {
  Request request("POST", "/signin");
  Answer answer;
  store.StartFor(answer, request, userNamed(name));
  return answer;
}

std::optional<std::string> nameOf(const std::optional<User>& user) {
  return user ? std::optional(user->Name) : std::nullopt;
}

// The request is taken by value because GetCurrent wants one it may change, while callers pass
// temporaries. An empty result means that nothing was thrown; it does not tell a visitor from a
// signed-in user, so tests check nameOf as well.
std::string errorOfGetCurrent(const Store& store, Request request) {
  try {
    store.GetCurrent(request);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(Sessions, CookieNameIsTheBootTimeInUTCUnpadded) {
  struct Case {
    Time boot;
    std::string want;
  };
  // The first row is day 31 + 28 + 5 = 64. The second is half past midnight at an offset of 3600
  // seconds, so in UTC it is 23:30 on day 365 of the year before. The third is the last day of a
  // leap year, 366.
  for (const auto& c : std::vector<Case>{
           {Time::FromCivil(2018, 3, 5, 7, 8, 9), "User-Session201864789"},
           {Time::FromCivil(2019, 1, 1, 0, 30, 0, 0, 3600), "User-Session201836523300"},
           {Time::FromCivil(2020, 12, 31, 23, 59, 59), "User-Session2020366235959"},
       }) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(CookieName(c.boot), c.want);
    EXPECT_EQ(Fixture().storeBooted(c.boot).CookieName(), c.want);
  }
}

TEST(Sessions, SignInWritesACookieThatNamesTheUser) {
  Fixture f;
  const Answer answer = signedIn(f.store, "jane doe");
  const auto set = setCookiesOf(answer);
  ASSERT_EQ(set.size(), 1u);
  const std::string prefix = "User-Session2026350957=";
  ASSERT_EQ(set[0].substr(0, prefix.size()), prefix);
  // The signed value differs between runs, so only the name before it and the attributes from the
  // first semicolon on are compared. Expires is 16 December 09:15:07 plus 14 days.
  EXPECT_EQ(set[0].substr(set[0].find(';')),
            "; Path=/; Expires=Wed, 30 Dec 2026 09:15:07 GMT; Max-Age=1209600; HttpOnly; SameSite=Lax");
  EXPECT_EQ(answer.Finished().headers.Get("Cache-Control"), "no-store");
  Request next = requestAfter(answer);
  EXPECT_EQ(nameOf(f.store.GetCurrent(next)), "jane doe");
}

TEST(Sessions, CurrentUserOfEachKindOfCookie) {
  Fixture f;
  const Answer jane = signedIn(f.store, "jane doe");
  const Answer ghost = signedIn(f.store, "ghost");
  struct Case {
    std::string what;
    Request request;
    std::string wantError;
    std::optional<std::string> wantUser;
  };
  // The last two rows differ in what the reader sees. A cookie under another key has the expected
  // name, so it is read and its signature fails. One from a start 60 seconds earlier is named
  // User-Session2026350947, so it is not looked at and the browser is a plain visitor.
  std::vector<Case> cases = {
      {"no cookie", Request("GET", "/"), "", std::nullopt},
      {"signed in", requestAfter(jane), "", "jane doe"},
      {"the user is gone", requestAfter(ghost), "couldn't resolve user with id ghost", std::nullopt},
      {"another key", requestAfter(signedIn(f.storeBooted(kBoot, std::string(64, 'o')), "jane doe")),
       "the session cookie's signature does not match", std::nullopt},
      {"an earlier start's cookie",
       requestAfter(signedIn(f.storeBooted(kBoot.Add(-60 * platform::timeutil::kSecond)), "jane doe")), "",
       std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOfGetCurrent(f.store, c.request), c.wantError);
    // For the other rows a second GetCurrent would throw again and end the test.
    if (c.wantError.empty()) {
      EXPECT_EQ(nameOf(f.store.GetCurrent(c.request)), c.wantUser);
    }
  }
}

TEST(Sessions, ASessionLastsFourteenDaysFromSignIn) {
  Fixture f;
  const Answer answer = signedIn(f.store, "jane doe");
  // At exactly cookieAge seconds the session still holds; one second more ends it. The error then
  // comes from the cookie's own age, as an id that is merely no longer kept would give a visitor
  // and no error.
  f.now = f.now.Add(int64_t{cookieAge} * platform::timeutil::kSecond);
  EXPECT_EQ(errorOfGetCurrent(f.store, requestAfter(answer)), "");
  f.now = f.now.Add(platform::timeutil::kSecond);
  EXPECT_EQ(errorOfGetCurrent(f.store, requestAfter(answer)), "the session cookie has expired");
}

TEST(Sessions, AFailingUserSourceFailsTheLookup) {
  Fixture f;
  // The source fails before the sign-in, so this also shows that StartFor does not need it; the
  // error belongs to GetCurrent.
  f.users->failing = true;
  EXPECT_EQ(errorOfGetCurrent(f.store, requestAfter(signedIn(f.store, "jane doe"))), "database is locked");
}

TEST(Sessions, SignOutAndExpireWriteAnEmptyExpiredCookie) {
  Fixture f;
  const std::string want =
      "User-Session2026350957=; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0; HttpOnly; SameSite=Lax";
  Request request = requestAfter(signedIn(f.store, "jane doe"));
  Answer signedOut;
  f.store.EndFor(signedOut, request, userNamed("jane doe"));
  EXPECT_EQ(setCookiesOf(signedOut), std::vector<std::string>{want});
  EXPECT_EQ(signedOut.Finished().headers.Get("Cache-Control"), "no-store");
  // The request still carries the old cookie, so it is the ended id, not the emptied cookie, that
  // makes it a visitor.
  EXPECT_EQ(f.store.GetCurrent(request), std::nullopt);

  Answer expired;
  f.store.Expire(expired);
  EXPECT_EQ(setCookiesOf(expired), std::vector<std::string>{want});
  EXPECT_EQ(expired.Finished().headers.Get("Cache-Control"), "no-store");
}

// The cookie of a session that was ended, kept or copied by anyone, names
// nobody: the browser is a visitor, not one with a broken cookie.
TEST(Sessions, AnEndedSessionsCookieIsAVisitors) {
  Fixture f;
  f.users->users.emplace("max", userNamed("max"));
  const Answer first = signedIn(f.store, "jane doe");
  const Answer second = signedIn(f.store, "jane doe");
  const Answer max = signedIn(f.store, "max");
  // Taken before the sign-out, to stand for a copy that the browser's emptied cookie cannot reach.
  Request copy = requestAfter(first);

  Request signingOut = requestAfter(first);
  Answer out;
  f.store.EndFor(out, signingOut, userNamed("jane doe"));
  // Checked apart from the name, as the cookie's signature is still good and reading it must not
  // throw.
  EXPECT_EQ(errorOfGetCurrent(f.store, copy), "");
  EXPECT_EQ(nameOf(f.store.GetCurrent(copy)), std::nullopt);
  Request other = requestAfter(second);
  EXPECT_EQ(nameOf(f.store.GetCurrent(other)), "jane doe");

  // Ends jane's remaining session; max's has to survive it.
  f.store.EndAllOf("jane doe");
  Request afterAll = requestAfter(second);
  EXPECT_EQ(nameOf(f.store.GetCurrent(afterAll)), std::nullopt);
  Request maxAfter = requestAfter(max);
  EXPECT_EQ(nameOf(f.store.GetCurrent(maxAfter)), "max");
}

TEST(Sessions, RenewingEndsTheOldCookieAndHandsOutANewOne) {
  Fixture f;
  const Answer before = signedIn(f.store, "jane doe");
  // A second session of the same user, which Renew must end along with the request's own.
  const Answer elsewhere = signedIn(f.store, "jane doe");
  Request changing = requestAfter(before);
  Answer renewed;
  f.store.Renew(renewed, changing, userNamed("jane doe"));
  struct Case {
    std::string what;
    Request request;
    std::optional<std::string> want;
  };
  for (auto& c : std::vector<Case>{{"the old cookie", requestAfter(before), std::nullopt},
                                   {"another browser", requestAfter(elsewhere), std::nullopt},
                                   {"the new cookie", requestAfter(renewed), "jane doe"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nameOf(f.store.GetCurrent(c.request)), c.want);
  }
}

TEST(SessionIDs, IDsAreUniqueAndBelongToTheirUser) {
  Fixture f;
  const std::string a = f.ids->Start("jane doe");
  const std::string b = f.ids->Start("jane doe");
  EXPECT_NE(a, b);
  // 16 random bytes, two hexadecimal digits each.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_TRUE(f.ids->Valid(a, "jane doe"));
  EXPECT_FALSE(f.ids->Valid(a, "max"));  // a cookie naming another user with a stolen id
  EXPECT_FALSE(f.ids->Valid("", "jane doe"));
  // These digits make two bytes, not 16, so the text is refused before any lookup.
  EXPECT_FALSE(f.ids->Valid("0123", "jane doe"));
}

TEST(SessionIDs, ExpiredIDsAreInvalidAndSweptAtTheNextStart) {
  Fixture f;
  const std::string old = f.ids->Start("jane doe");
  f.now = f.now.Add(int64_t{cookieAge} * platform::timeutil::kSecond);
  EXPECT_TRUE(f.ids->Valid(old, "jane doe"));
  f.now = f.now.Add(platform::timeutil::kSecond);
  EXPECT_FALSE(f.ids->Valid(old, "jane doe"));
  // Valid does not remove what has run out, so the old id still counts here. The next Start sweeps
  // it and adds its own, which leaves the size at 1.
  EXPECT_EQ(f.ids->Size(), 1u);
  const std::string fresh = f.ids->Start("jane doe");
  EXPECT_EQ(f.ids->Size(), 1u);
  EXPECT_TRUE(f.ids->Valid(fresh, "jane doe"));
}

TEST(SessionIDs, AFullStoreEndsTheOldestSession) {
  Time now = kBoot;
  // With room for three, the fourth and fifth sign-in each end one session. All users hold one, so
  // the tie goes to the earliest expiry: user0, then user1.
  SessionIDs ids([&] { return now; }, 3);
  std::vector<std::string> started;
  for (int i = 0; i < 5; ++i) {
    started.push_back(ids.Start("user" + std::to_string(i)));
    // Without this step the sessions would share an expiry, and the tie would be settled by the
    // user's name instead of by age.
    now = now.Add(platform::timeutil::kSecond);
  }
  EXPECT_EQ(ids.Size(), 3u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids.Valid(started[i], "user" + std::to_string(i)), i >= 2);
  }
  ids.End(started[3]);
  EXPECT_EQ(ids.Size(), 2u);
  EXPECT_FALSE(ids.Valid(started[3], "user3"));
}

// One account signing in again and again, as a script in a loop would,
// ends its own oldest sessions and nobody else's.
TEST(SessionIDs, AUsersSignInsEndOnlyHisOwnOldestSessions) {
  Time now = kBoot;
  SessionIDs ids([&] { return now; });
  const std::string alice = ids.Start("alice");
  std::vector<std::string> bob;
  // 37 sign-ins against a bound of 32: bob's first five end, and with alice's one the store holds
  // 33. Her session is the oldest of all, so ending by age alone would have hit it.
  for (std::size_t i = 0; i < SessionIDs::kMaxSessionsPerUser + 5; ++i) {
    bob.push_back(ids.Start("bob"));
    now = now.Add(platform::timeutil::kSecond);
  }
  EXPECT_EQ(ids.Size(), SessionIDs::kMaxSessionsPerUser + 1);
  EXPECT_TRUE(ids.Valid(alice, "alice"));
  for (std::size_t i = 0; i < bob.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids.Valid(bob[i], "bob"), i >= 5);
  }
}

// When the store is full all the same, a sign-in ends a session of its own
// user first; a user who holds none ends one of whoever holds the most.
TEST(SessionIDs, AFullStoreEndsTheSigningInUsersOwnSessionsFirst) {
  Time now = kBoot;
  SessionIDs ids([&] { return now; }, 6);
  std::map<std::string, std::vector<std::string>> held;
  const auto start = [&](const std::string& user) {
    held[user].push_back(ids.Start(user));
    now = now.Add(platform::timeutil::kSecond);
  };
  start("alice");
  start("carol");
  // alice and carol leave four places of six. From his fifth sign-in on, bob finds the store full
  // and loses his own oldest each time, so he never reaches the bound per user and ends with
  // sessions 36 to 39.
  for (int i = 0; i < 40; ++i) start("bob");
  EXPECT_EQ(ids.Size(), 6u);
  EXPECT_TRUE(ids.Valid(held["alice"][0], "alice"));
  EXPECT_TRUE(ids.Valid(held["carol"][0], "carol"));

  start("dave");  // holds none: bob, who holds four, loses his oldest
  // carol holds one session, so her own is ended although bob, with three left, holds more.
  start("carol");
  struct Case {
    std::string user;
    std::size_t index;
    bool valid;
  };
  for (const auto& [user, index, valid] : std::vector<Case>{{"alice", 0, true},
                                                            {"carol", 0, false},
                                                            {"carol", 1, true},
                                                            {"dave", 0, true},
                                                            {"bob", 36, false},
                                                            {"bob", 37, true},
                                                            {"bob", 39, true}}) {
    SCOPED_TRACE(user + " " + std::to_string(index));
    EXPECT_EQ(ids.Valid(held[user][index], user), valid);
  }
  EXPECT_EQ(ids.Size(), 6u);
}

TEST(Sessions, AnUnreadableCookieIsNeitherStartedNorEnded) {
  Fixture f;
  // The cookie has the store's own name, so it is read, but its value is no signed session.
  Headers h{{"Cookie", f.store.CookieName() + "=00"}};
  for (const bool signIn : {true, false}) {
    SCOPED_TRACE(signIn);
    Request request("POST", "/", h);
    Answer answer;
    if (signIn) {
      EXPECT_THROW(f.store.StartFor(answer, request, userNamed("jane doe")), securecookie::Error);
    } else {
      EXPECT_THROW(f.store.EndFor(answer, request, userNamed("jane doe")), securecookie::Error);
    }
    // The exception must come before anything is written, or the answer would carry a cookie for a
    // session that was neither begun nor ended properly.
    EXPECT_TRUE(setCookiesOf(answer).empty());
  }
}

TEST(Sessions, TheProcessStoreSignsWithAKeyOfItsOwnRun) {
  auto users = std::make_shared<FakeUsers>();
  users->users = {{"jane doe", userNamed("jane doe")}};
  // Replaces the store of the whole process and runs on the real clock, unlike the tests above.
  InitSessionManagement(users);
  const Answer answer = signedIn(*ProcessStore(), "jane doe");
  Request before = requestAfter(answer);
  EXPECT_EQ(nameOf(ProcessStore()->GetCurrent(before)), "jane doe");

  // After a restart the cookie has another name, or within the same second
  // the same name under another key: either way nobody is signed in.
  InitSessionManagement(users);
  Request after = requestAfter(answer);
  std::optional<User> user;
  // Either outcome may occur, depending on whether the second start falls in the same second: a
  // visitor, or a signature error. Both leave user empty; an exception of another type still fails
  // the test.
  try {
    user = ProcessStore()->GetCurrent(after);
  } catch (const securecookie::Error&) {
  }
  EXPECT_EQ(nameOf(user), std::nullopt);
}

}  // namespace
}  // namespace vrn::web::sessions
