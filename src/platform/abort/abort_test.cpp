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
    EXPECT_EQ(a.Message(), "setting redefined: port");
    EXPECT_NE(a.StackTrace().find("failDeepInside"), std::string::npos) << a.StackTrace();
    return;
  }
  FAIL() << "no abort";
}

TEST(Abort, IsNoStandardException) {
  // Callers that catch std::exception for ordinary failures must not swallow aborts.
  try {
    Throw("x");
  } catch (const std::exception&) {
    FAIL() << "caught as std::exception";
  } catch (const Abort&) {
  }
}

}  // namespace
}  // namespace vrn::platform::abort
