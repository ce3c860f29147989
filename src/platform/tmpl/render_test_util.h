#pragma once
// Test helpers: render a template text and compare its output or its error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tmpl/set.h"

namespace vrn::platform::tmpl::test {

// The output of the file "page.tmpl" holding `text`, or "error: " and the
// parse or execution error.
inline std::string Render(const std::string& text, const Value& data = Value(), const FuncMap& funcs = {}) {
  try {
    Set set = Set::Parse("page.tmpl", text, funcs);
    std::string out;
    set.Execute("page.tmpl", data, out);
    return out;
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

// Data for the syntax and built-in tables.
inline Value Sample() {
  return Value(Map{
      {"Name", Value("Ann")},
      {"N", Value(3)},
      {"F", Value(2.5)},
      {"T", Value(true)},
      {"Z", Value(0)},
      {"E", Value("")},
      {"L", Value(List{Value(1), Value(2), Value(3)})},
      {"Empty", Value(List{})},
      {"M", Value(Map{{"b", Value(2)}, {"a", Value(1)}})},
      {"NoKeys", Value(Map{})},
      {"Nested", Value(Map{{"Inner", Value(Map{{"X", Value("deep")}})}})},
      {"Nil", Value()},
      {"Add", Value(Func([](Args a) { return Value(a[0].AsInt() + a[1].AsInt()); }))},
  });
}

struct Case {
  std::string text, want;
};

// Renders every case's text with the data and expects its output.
inline void Check(const std::vector<Case>& cases, const Value& data, const FuncMap& funcs = {}) {
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Render(text, data, funcs), want);
  }
}

}  // namespace vrn::platform::tmpl::test
