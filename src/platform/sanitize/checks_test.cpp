/*
 * Runs CheckURL and the value checks over tables of inputs, one row per rule or edge case. Both
 * tests compare the complete result, so for addresses the rewritten text counts as well as
 * acceptance.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sanitize/checks.h"

namespace vrn::platform::sanitize {
namespace {

TEST(CheckURL, AcceptsRelativeAndListedSchemesOnly) {
  const std::vector<std::string> schemes{"http", "https", "mailto"};
  struct Case {
    std::string in;
    // Without a value the address must be refused; otherwise this is the exact text returned, with
    // outer spaces and inner tabs and line breaks gone but the case of the scheme kept.
    std::optional<std::string> want;
  };
  // The same control character has two outcomes: at the start it is trimmed and the scheme behind
  // it decides, while inside the host it causes refusal by itself.
  for (const auto& [in, want] : std::vector<Case>{
           {"http://example.org/a?b#c", "http://example.org/a?b#c"},
           {"HTTPS://example.org", "HTTPS://example.org"},
           {"mailto:a@example.org", "mailto:a@example.org"},
           {"/path/to?x=1", "/path/to?x=1"},
           {"page.html#a:b", "page.html#a:b"},
           {"//example.org/x", "//example.org/x"},
           {"  http://example.org  ", "http://example.org"},
           {"ht\ttp://exa\nmple.org", "http://example.org"},
           {"javascript:alert(1)", std::nullopt},
           {"JaVaScRiPt:alert(1)", std::nullopt},
           {"java\tscript:alert(1)", std::nullopt},
           {"\x01\x02 javascript:alert(1)", std::nullopt},
           {"data:text/html;base64,PHA+", std::nullopt},
           {"vbscript:msgbox", std::nullopt},
           {"ftp://example.org", std::nullopt},
           {"http://exa\x01mple.org", std::nullopt},
           {"http://example.org/%zz", std::nullopt},
           {"100%", std::nullopt},
           {":nothing", std::nullopt},
           {"1http://x", std::nullopt},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CheckURL(in, schemes, true), want);
  }
  // The table passes true for relative addresses, so only this line covers the other setting.
  EXPECT_EQ(CheckURL("/relative", schemes, false), std::nullopt);
}

TEST(ValueChecks, RestrictValues) {
  struct Case {
    ValueCheck check;
    std::string value;
    bool want;
  };
  // Several rows sit just past a limit: ten digits where nine are allowed, a tag ending in its
  // hyphen, and "rtl " with a space, which counts because OneOf does not trim. The bytes C2 85 are
  // U+0085, a control character that is well-formed UTF-8.
  for (const auto& [check, value, want] : std::vector<Case>{
           {LanguageTag(), "en", true},
           {LanguageTag(), "de-CH-1901", true},
           {LanguageTag(), "en_US", false},
           {LanguageTag(), "en-", false},
           {LanguageTag(), "toolonglang", false},
           {Identifier(), "intro-1_a:b.c", true},
           {Identifier(), "a b", false},
           {Identifier(), "", false},
           {Digits(), "12", true},
           {Digits(), "-1", false},
           {Digits(), "1234567890", false},
           {OneOf({"ltr", "rtl"}), "RTL", true},
           {OneOf({"ltr", "rtl"}), "rtl ", false},
           {PlainText(), "A title, with ünïcode", true},
           {PlainText(), "bell\x07", false},
           {PlainText(), "c1\xc2\x85", false},
       }) {
    SCOPED_TRACE(value);
    EXPECT_EQ(check(value), want);
  }
}

}  // namespace
}  // namespace vrn::platform::sanitize
