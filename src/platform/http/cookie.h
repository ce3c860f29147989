#pragma once
// Cookies: reading them from a request's Cookie headers and writing the
// Set-Cookie form of one.

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/headers.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::http {

enum class SameSite { Default, Lax, Strict, None };

struct Cookie {
  std::string name{};
  std::string value{};
  std::string path{};
  timeutil::Time expires{};  // the zero time: no Expires attribute
  int maxAge = 0;            // 0: no Max-Age; below 0: "Max-Age=0", expire at once
  bool httpOnly = false;
  bool secure = false;
  SameSite sameSite = SameSite::Default;  // Default writes no SameSite attribute

  // The Set-Cookie value; empty when the name is not a token, so that no
  // broken header goes out. Bytes a cookie value or path may not hold are
  // dropped; a value with a blank or a comma is put in double quotes.
  std::string String() const;
};

// The value of the first cookie with that name in the Cookie headers, with
// surrounding double quotes removed; pairs with a bad name or value are skipped.
std::optional<std::string> ReadCookie(const Headers& headers, std::string_view name);

}  // namespace vrn::platform::http
