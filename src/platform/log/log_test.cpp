#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vrn::platform::log {
namespace {

std::string captured(bool debug) {
  Init(debug);
  testing::internal::CaptureStderr();
  VRN_LOG_INFO("Listening on {}", ":8080");
  return testing::internal::GetCapturedStderr();
}

TEST(Log, PlainLinesStartWithDateAndTime) {
  const std::string line = captured(false);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Listening on :8080\n)")))
      << line;
}

TEST(Log, DebugLinesCarryTheFullSourcePathAndLine) {
  const std::string line = captured(true);
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d /.*log_test\.cpp:\d+: Listening on :8080\n)")))
      << line;
  Init(false);
}

TEST(Log, FatalEndsTheProcessWithStatusOne) {
  Init(false);
  EXPECT_EXIT(VRN_FATAL("ListenAndServe error: {}", "address in use"), testing::ExitedWithCode(1),
              "ListenAndServe error: address in use");
}

}  // namespace
}  // namespace vrn::platform::log
