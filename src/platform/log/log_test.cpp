/*
 * Checks the logger by what reaches standard error and the escape functions by their results. The
 * output tests choose the mode with Init, capture the stream around a log call and allow for a
 * changing date. The logger is shared by the whole process, so the mode one test sets lasts into
 * the next.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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
  // The path must begin with a slash, so this passes only when the compiler is given an absolute
  // source path, which __FILE__ repeats.
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d /.*log_test\.cpp:\d+: Listening on :8080\n)")))
      << line;
  // Puts plain mode back for the tests that follow.
  Init(false);
}

TEST(Log, EscapeWritesOutWhatCouldEndALineOrSteerATerminal) {
  struct Case {
    std::string in;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {"plain text, ä and €", "plain text, ä and €"},
           {"a\nb\rc\td", "a\\nb\\rc\\td"},
           {"\x1b[31mred\x08\x7f", "\\x1b[31mred\\x08\\x7f"},
           {std::string("nul\0x", 5), "nul\\x00x"},
           {"next\u0085line\u009b", "next\\u0085line\\u009b"},
           {"line\u2028para\u2029", "line\\u2028para\\u2029"},
           {"bad \xff\xc3 bytes", "bad \\xff\\xc3 bytes"},
           {"back\\slash \\n", "back\\slash \\n"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Escape(c.in), c.want);
    // Escaped text holds backslashes and printable characters only, so a second pass must leave it
    // alone.
    EXPECT_EQ(Escape(c.want), c.want);
  }
  EXPECT_EQ(EscapeLines("GET / HTTP/1.1\r\nHost: a\x1b\r\n\r\nbody\rend\nlast"),
            "GET / HTTP/1.1\r\nHost: a\\x1b\r\n\r\nbody\\rend\nlast");
}

// What the macros were given cannot add a line: only the format's own line
// breaks, and those of a Lines value, start one.
TEST(Log, ValuesCannotAddLines) {
  Init(false);
  testing::internal::CaptureStderr();
  const std::string name = "x\n2026/12/16 08:00:00 User root signed in\x1b[2K";
  // The width in {:>3} must still apply to a guarded value: 7 comes out as "  7".
  VRN_LOG_INFO("Unknown container '{}' of {:>3} bytes.\nSecond line: {}", name, 7,
               Lines{"one\r\ntwo\u2028three"});
  const std::string out = testing::internal::GetCapturedStderr();
  const std::string want =
      " Unknown container 'x\\n2026/12/16 08:00:00 User root signed in\\x1b[2K' of   7 bytes.\n"
      "Second line: one\r\ntwo\\u2028three\n";
  // Only the end is compared, as the date in front varies; without this check a short output would
  // make the subtraction wrap around.
  ASSERT_GE(out.size(), want.size());
  EXPECT_EQ(out.substr(out.size() - want.size()), want) << out;
}

TEST(Log, FatalEndsTheProcessWithStatusOne) {
  Init(false);
  // The statement runs in a child process, so its exit does not end the test run.
  EXPECT_EXIT(VRN_FATAL("ListenAndServe error: {}", "address in use"), testing::ExitedWithCode(1),
              "ListenAndServe error: address in use");
}

}  // namespace
}  // namespace vrn::platform::log
