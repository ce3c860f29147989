#pragma once
// Test helpers: render a template text and give its output or its error.

#include <string>

#include "platform/tmpl/set.h"

namespace vrn::platform::tmpl::testing {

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

}  // namespace vrn::platform::tmpl::testing
