#include "platform/abort/abort.h"

#include <gtest/gtest.h>

namespace vrn::platform::abort {

// External linkage and no inlining, so that the frame shows up by name.
[[noreturn]] __attribute__((noinline)) void failDeepInside() { Throw("setting redefined: port"); }

namespace {

TEST(Abort, CarriesItsMessageAndTheStackWhereItWasThrown) {
  try {
    failDeepInside();
  } catch (const Abort& a) {
    EXPECT_STREQ(a.what(), "setting redefined: port");
    EXPECT_NE(a.StackTrace().find("failDeepInside"), std::string::npos) << a.StackTrace();
    return;
  }
  FAIL() << "no abort";
}

TEST(Abort, IsNoStandardRuntimeError) {
  // Callers that catch std::runtime_error for ordinary failures must not swallow aborts.
  try {
    Throw("x");
  } catch (const std::runtime_error&) {
    FAIL() << "caught as runtime_error";
  } catch (const Abort&) {
  }
}

}  // namespace
}  // namespace vrn::platform::abort
