/*
 * Drives Store the way a server and a browser do: Save writes a Set-Cookie header, pairOf cuts out
 * the part a browser sends back, and Get reads it from a request. Fixture supplies a fixed key and
 * a clock that moves only when a test assigns to it, so ages and dates are exact. Refusals are
 * told apart by their error text, which shows which check in the store objected.
 */
#include "platform/securecookie/securecookie.h"

#include <gtest/gtest.h>

#include <exception>

namespace vrn::platform::securecookie {
namespace {

using timeutil::Time;

constexpr int64_t kMaxAge = 3600;

// A store over a fixed key whose clock the test moves.
struct Fixture {
  Time now = Time::FromCivil(2026, 12, 16, 10, 0, 0);
  // The lambda reads now at each call, so assigning to it moves the store's time. It holds this,
  // so a copied Fixture would still follow the clock of the first one.
  Store store{std::string(64, 'k'), kMaxAge, [this] { return now; }};
};

// Gives an empty string for several headers as well as for none, so a cookie written twice is not
// taken for a good one.
std::string setCookieOf(const http::Answer& answer) {
  const auto all = answer.Finished().headers.Values("Set-Cookie");
  return all.size() == 1 ? all[0] : "";
}

// The name=value pair that a browser sends back.
std::string pairOf(const std::string& setCookie) { return setCookie.substr(0, setCookie.find(';')); }

http::Request requestWith(const std::string& cookiePair) {
  http::Headers h;
  if (!cookiePair.empty()) h.Add("Cookie", cookiePair);
  return http::Request("GET", "/", h);
}

// The 60 seconds affect only the attributes that pairOf cuts off; how long the store accepts the
// pair depends on kMaxAge.
std::string savedPair(const Store& store, const std::string& name, const std::map<std::string, std::string>& values) {
  http::Answer answer;
  store.Save(answer, Session{.name = name, .values = values, .options = {.maxAge = 60}});
  return pairOf(setCookieOf(answer));
}

// The text of the error that Get throws, or "" when it gives a session.
std::string errorOfGet(const Store& store, const std::string& cookiePair, const std::string& name = "s") {
  // A new request for each call, so no session or error kept by an earlier one can answer.
  // Exceptions other than Error pass through and fail the test.
  auto request = requestWith(cookiePair);
  try {
    store.Get(request, name);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

TEST(SecureCookie, ValuesComeBackAsSaved) {
  Fixture f;
  // Covers an empty map, an empty key with an empty value, bytes that have a meaning in a cookie
  // header, and a length of 300, which needs a second byte in its prefix.
  for (const auto& values : std::vector<std::map<std::string, std::string>>{
           {},
           {{"ID", "Jane Doe"}},
           {{"", ""}, {"a", std::string("\0\xff;\"=, ", 7)}, {"b", std::string(300, 'x')}},
       }) {
    SCOPED_TRACE(values.size());
    auto request = requestWith(savedPair(f.store, "s", values));
    EXPECT_EQ(f.store.Get(request, "s").values, values);
  }
}

TEST(SecureCookie, WritesTheSessionOptions) {
  Fixture f;
  struct Case {
    Options options;
    std::string wantAttributes;  // what follows "s=<value>"
    bool wantValue;
  };
  // 1209600 seconds are 14 days, which leads from 16 to 30 December at the same hour. A maxAge of
  // 0 writes neither Expires nor Max-Age, and one below 0 appears as Max-Age=0.
  for (const auto& c : std::vector<Case>{
           {{.path = "/", .maxAge = 1209600, .httpOnly = true, .sameSite = http::SameSite::Lax},
            "; Path=/; Expires=Wed, 30 Dec 2026 10:00:00 GMT; Max-Age=1209600; HttpOnly; SameSite=Lax",
            true},
           {{.secure = true, .sameSite = http::SameSite::Strict}, "; Secure; SameSite=Strict", true},
           {{.path = "/", .maxAge = -1, .httpOnly = true},
            "; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0; HttpOnly",
            false},
       }) {
    SCOPED_TRACE(c.wantAttributes);
    http::Answer answer;
    f.store.Save(answer, Session{.name = "s", .values = {{"ID", "jane"}}, .options = c.options});
    const std::string setCookie = setCookieOf(answer);
    // Skips the two characters of "s=". The value is tested just for being there, and the
    // attributes after it are compared in full.
    const std::string value = pairOf(setCookie).substr(2);
    EXPECT_EQ(!value.empty(), c.wantValue);
    EXPECT_EQ(setCookie.substr(2 + value.size()), c.wantAttributes);
  }
}

TEST(SecureCookie, NoCookieIsANewEmptySession) {
  Fixture f;
  // A cookie under another name counts as no cookie, not as an error.
  auto request = requestWith("other=1");
  const Session& s = f.store.Get(request, "s");
  EXPECT_EQ(s.name, "s");
  EXPECT_TRUE(s.values.empty());
}

TEST(SecureCookie, RefusesCookiesItDidNotSignAsTheyAre) {
  Fixture f;
  const std::string good = savedPair(f.store, "s", {{"ID", "jane"}});
  const std::string value = good.substr(2);
  // Puts another valid digit in place of the old one, so the text still decodes and the signature
  // check is the one to object.
  const auto flip = [&](std::size_t at) {
    std::string v = value;
    v[at] = v[at] == '0' ? '1' : '0';
    return "s=" + v;
  };
  // Shares the clock and the maximum age, which leaves the key as the only difference.
  const Store otherKey(std::string(64, 'o'), kMaxAge, [&f] { return f.now; });
  struct Case {
    std::string what;
    std::string pair;
    std::string name;
    std::string want;
  };
  // Digits 0 to 15 hold the stamp and 16 to 23 the length of the first key, so flipping 0 or 20
  // changes signed bytes, and flipping the last digit changes the signature. 78 digits are 39
  // bytes, one below the minimum of 40.
  for (const auto& c : std::vector<Case>{
           {"forged signature", flip(value.size() - 1), "s", "the session cookie's signature does not match"},
           {"changed values", flip(20), "s", "the session cookie's signature does not match"},
           {"changed stamp", flip(0), "s", "the session cookie's signature does not match"},
           {"another key", savedPair(otherKey, "s", {{"ID", "jane"}}), "s",
            "the session cookie's signature does not match"},
           {"moved to another name", "t=" + value, "t", "the session cookie's signature does not match"},
           {"not hexadecimal", "s=zz" + value.substr(2), "s", "the session cookie is not in hexadecimal form"},
           {"odd length", "s=" + value.substr(1), "s", "the session cookie is not in hexadecimal form"},
           {"too short", "s=" + value.substr(0, 78), "s", "the session cookie is too short"},
           {"empty", "s=", "s", "the session cookie is too short"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOfGet(f.store, c.pair, c.name), c.want);
  }
  // The untouched cookie passes, so the refusals above come from the changes and not from the
  // setup.
  EXPECT_EQ(errorOfGet(f.store, good), "");
}

TEST(SecureCookie, RefusesCookiesSignedLongerAgoThanTheMaximumAge) {
  Fixture f;
  const std::string pair = savedPair(f.store, "s", {{"ID", "jane"}});
  // Moves the clock to the last second at which the cookie is accepted; the next step goes one
  // second past it.
  f.now = f.now.Add(kMaxAge * timeutil::kSecond);
  EXPECT_EQ(errorOfGet(f.store, pair), "");
  f.now = f.now.Add(timeutil::kSecond);
  EXPECT_EQ(errorOfGet(f.store, pair), "the session cookie has expired");
}

TEST(SecureCookie, OneRequestKeepsItsSessionsAndErrors) {
  Fixture f;
  auto request = requestWith(savedPair(f.store, "s", {{"ID", "jane"}}));
  Session& first = f.store.Get(request, "s");
  // Changed through the reference and not saved. The value would be "jane" again if the next Get
  // decoded the cookie anew.
  first.values["ID"] = "john";
  EXPECT_EQ(&f.store.Get(request, "s"), &first);
  EXPECT_EQ(f.store.Get(request, "s").values.at("ID"), "john");
  EXPECT_TRUE(f.store.Get(request, "t").values.empty());

  // Another request reads its own cookie anew.
  auto next = requestWith(savedPair(f.store, "s", {{"ID", "jane"}}));
  EXPECT_EQ(f.store.Get(next, "s").values.at("ID"), "jane");

  // "00" is valid hexadecimal for a single byte, so it fails as too short.
  auto bad = requestWith("s=00");
  std::exception_ptr errors[2];
  for (auto& e : errors) {
    try {
      f.store.Get(bad, "s");
    } catch (const Error&) {
      e = std::current_exception();
    }
  }
  ASSERT_TRUE(errors[0]);
  // Two exception pointers are equal when they refer to the same exception object, so this proves
  // more than equal texts: the first error was kept.
  EXPECT_EQ(errors[0], errors[1]);
}

TEST(SecureCookie, RefusesAnEmptyKeyAndMakesRandomOnes) {
  EXPECT_THROW(Store("", kMaxAge), Error);
  const std::string a = RandomKey(64);
  EXPECT_EQ(a.size(), 64u);
  // Two draws of 64 random bytes are equal by chance too rarely to matter here.
  EXPECT_NE(a, RandomKey(64));
}

}  // namespace
}  // namespace vrn::platform::securecookie
