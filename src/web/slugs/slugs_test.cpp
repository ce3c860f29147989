/*
 * Runs URLEncode over a table of inputs and exact outputs, among them non-ASCII text, where each
 * UTF-8 byte gets its own escape: "ü" becomes "%C3%BC".
 */
#include "web/slugs/slugs.h"

#include <gtest/gtest.h>

namespace vrn::web::slugs {
namespace {

TEST(URLEncode, EscapesAllButUnreservedBytes) {
  struct Case {
    std::string in, want;
  };
  for (const auto& [in, want] : std::vector<Case>{
           {"Login test", "Login%20test"},
           {"a+b", "a%2Bb"},
           {"Grüße", "Gr%C3%BC%C3%9Fe"},
           {"A-z_0.9~", "A-z_0.9~"},
           {"a/b?c=d&e#f%", "a%2Fb%3Fc%3Dd%26e%23f%25"},
           {"", ""},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(URLEncode(in), want);
  }
}

}  // namespace
}  // namespace vrn::web::slugs
