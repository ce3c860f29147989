/*
 * Checks the exact Set-Cookie text for a table of cookies, from one with each attribute set to
 * names that must yield an empty string.
 */
#include "platform/http/cookie.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

TEST(Cookie, WritesTheSetCookieForm) {
  // The offset of 3600 seconds puts 08:05:09 local time at 07:05:09 GMT, which proves the
  // conversion to UTC.
  const auto expires = timeutil::Time::FromCivil(2026, 12, 30, 8, 5, 9, 0, 3600);
  struct Case {
    Cookie cookie;
    std::string want;
  };
  // Fields a case does not name keep their defaults and so must leave no attribute behind. The
  // year 1600 lies just below the limit for Expires, and the dropped bytes must vanish without
  // taking their neighbours along.
  for (const auto& c : std::vector<Case>{
           {{.name = "User-Session2026350",
    .value = "abc",
    .path = "/",
    .expires = expires,
    .maxAge = 1209600,
    .httpOnly = true,
    .secure = true,
    .sameSite = SameSite::Lax},
            "User-Session2026350=abc; Path=/; Expires=Wed, 30 Dec 2026 07:05:09 GMT; Max-Age=1209600; HttpOnly; "
            "Secure; SameSite=Lax"},
           {{.name = "s", .value = "", .maxAge = -1}, "s=; Max-Age=0"},
           {{.name = "s", .value = "x", .sameSite = SameSite::Strict}, "s=x; SameSite=Strict"},
           {{.name = "s", .value = "x", .sameSite = SameSite::None}, "s=x; SameSite=None"},
           {{.name = "s", .value = "a b,c"}, "s=\"a b,c\""},
           {{.name = "s", .value = "a\"b;c\\d\x01"}, "s=abcd"},
           {{.name = "s", .value = "x", .path = "/a;b\n"}, "s=x; Path=/ab"},
           {{.name = "s", .value = "x", .expires = timeutil::Time::FromCivil(1600, 1, 1, 0, 0, 0)}, "s=x"},
           {{.name = "bad;name", .value = "x"}, ""},
           {{.name = "", .value = "x"}, ""},
       }) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.cookie.String(), c.want);
  }
}

}  // namespace
}  // namespace vrn::platform::http
