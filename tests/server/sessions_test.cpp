// Signing in and out through the real routes, wrong passwords counted by
// the client's address, and the refusal of writes that another site makes a
// browser send.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/testutil/testutil.h"
#include "server.h"

namespace vrn::server {
namespace {

using Sessions = Server;

constexpr char kForm[] = "Content-Type: application/x-www-form-urlencoded";

TEST_F(Sessions, SignInAndOut) {
  const auto wrong = Send("POST", "/signin", {kForm}, "inputIdentifier=alice&inputPassword=pw-bob");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, "The given user doesn't exist or the given password doesn't match the username.");

  const auto in = Send("POST", "/signin", {kForm}, "inputIdentifier=alice%40example.org&inputPassword=pw-alice");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.body, "");
  EXPECT_EQ(in.Header("dashboard"), "alice");
  const std::string setCookie = in.Header("set-cookie");
  EXPECT_TRUE(setCookie.starts_with("User-Session")) << setCookie;
  for (const char* attribute : {"; Path=/", "; HttpOnly", "; SameSite=Lax", "; Max-Age=1209600"}) {
    EXPECT_NE(setCookie.find(attribute), std::string::npos) << attribute << " in " << setCookie;
  }
  const std::string cookie = "Cookie: " + setCookie.substr(0, setCookie.find(';'));

  // The session is read on the next request: a second sign-in is refused.
  EXPECT_EQ(Send("POST", "/signin", {cookie, kForm}, "inputIdentifier=bob&inputPassword=pw-bob").status, 400);

  const auto out = Send("POST", "/signout", {cookie});
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.Header("set-cookie").find("Max-Age=0"), std::string::npos) << out.Header("set-cookie");
  EXPECT_EQ(Send("POST", "/signout").status, 400);  // nobody is signed in
}

// The server counts wrong passwords by the address that its socket sees:
// one loopback address guessing at alice is held back, another one is not,
// and alice signs in from it.
TEST_F(Sessions, GuessesFromOneAddressLeaveTheOwnerAnother) {
  const auto signInFrom = [&](const std::string& source, const std::string& password) {
    const auto a = platform::testutil::RequestFrom(source, Port(), "POST", "/signin", {kForm},
                                                   "inputIdentifier=alice&inputPassword=" + password);
    return a ? a->status : 0;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(signInFrom("127.0.0.2", "guess"), 401) << i;
  EXPECT_EQ(signInFrom("127.0.0.2", "pw-alice"), 429);
  EXPECT_EQ(signInFrom("127.0.0.3", "pw-alice"), 200);
}

TEST_F(Sessions, WritesFromAnotherSiteAreRefused) {
  const std::string self = fmt::format("http://127.0.0.1:{}", Port());
  struct Case {
    std::string header;
    int status;
  };
  for (const auto& [header, status] : std::vector<Case>{
           {"Origin: http://evil.example", 403},
           {fmt::format("Origin: http://127.0.0.1:{}", Port() + 1), 403},
           {"Referer: http://evil.example/form.html", 403},
           {"Origin: " + self, 200},
           {"Referer: " + self + "/explore/projects", 200},
           {"X-None: no Origin, no Referer", 200},
       }) {
    SCOPED_TRACE(header);
    const auto a = Send("POST", "/signin", {kForm, header}, "inputIdentifier=carol&inputPassword=pw-carol");
    EXPECT_EQ(a.status, status);
    if (status == 403) {
      EXPECT_EQ(PageTitle(a.body), "Request from another site refused.");
      EXPECT_EQ(a.Header("set-cookie"), "");
    } else {
      EXPECT_EQ(a.Header("dashboard"), "carol");
    }
  }
}

}  // namespace
}  // namespace vrn::server
