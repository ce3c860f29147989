/*
 * Runs ValidHost over a table of Host values, accepted ones first, and compares its answer with
 * the one each row expects.
 */
#include "platform/http/wire.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

TEST(Wire, AHostIsANameOrAddressWithAnOptionalPort) {
  struct Case {
    std::string value;
    bool valid;
  };
  // Many refused rows are one step from an accepted one: "[::1" lacks the closing bracket of
  // "[::1]", "::1" lacks both, and "x:80:81" adds a second port to a form that is valid with one.
  for (const auto& c : std::vector<Case>{
           {"example.com", true},
           {"example.com:8080", true},
           {"example.com:", true},  // an empty port is allowed
           {"", true},              // so is an empty host
           {"127.0.0.1:80", true},
           {"[::1]", true},
           {"[2001:db8::7]:443", true},
           {"[v1.fe:x]", true},
           {"m%C3%BCller.de", true},
           {"a!$&'()*+,;=b", true},
           {"a@x", false},
           {"user:pw@x", false},
           {"a, b", false},
           {"a b", false},
           {"x/y", false},
           {"x?y", false},
           {"x#y", false},
           {"x:8o", false},
           {"x:80:81", false},
           {"x%4", false},
           {"x%zz", false},
           {"[::1", false},
           {"[::1]x", false},
           {"[::g]", false},
           {"[1.2.3.4]", false},
           {"[]", false},
           {"[v1.]", false},
           {"::1", false},
           {"\x7f", false},
           {"ex\xc3\xa4mple.com", false},  // a name that is not ASCII must be encoded
       }) {
    // Names the value in a failure's message, as all rows share one expectation.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ValidHost(c.value), c.valid);
  }
}

}  // namespace
}  // namespace vrn::platform::http
