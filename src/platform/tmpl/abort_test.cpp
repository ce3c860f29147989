// An abort inside a template function is a programming error of the caller
// and must leave the engine as it is, not as an execution error.

#include "platform/abort/abort.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tmpl/set.h"

namespace vrn::platform::tmpl {
namespace {

TEST(TemplateFunctions, AnAbortPassesThroughExecution) {
  const FuncMap funcs{{"broken", [](Args) -> Value { abort::Throw("engine used before initialisation"); }}};
  for (const char* text : {"{{broken}}", "{{call .F}}", "{{printf \"%s\" (broken)}}"}) {
    SCOPED_TRACE(text);
    const Set set = Set::Parse("page.tmpl", text, funcs);
    const Value data(Map{{"F", Value(Func([](Args) -> Value { abort::Throw("engine used before initialisation"); }))}});
    std::string out;
    try {
      set.Execute("page.tmpl", data, out);
      ADD_FAILURE() << "no abort";
    } catch (const abort::Abort& a) {
      EXPECT_EQ(a.Message(), "engine used before initialisation");
    } catch (const Error& e) {
      ADD_FAILURE() << "turned into an execution error: " << e.what();
    }
  }
}

}  // namespace
}  // namespace vrn::platform::tmpl
