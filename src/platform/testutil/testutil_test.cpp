#include "platform/testutil/testutil.h"

#include <gtest/gtest.h>

namespace vrn::platform::testutil {
namespace {

TEST(Process, CapturesOutputAndExitStatus) {
  Process p("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(p.Wait(), 3);
  EXPECT_EQ(p.Stdout(), "out\n");
  EXPECT_EQ(p.Stderr(), "err\n");
}

TEST(TempDir, IsRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    TempDir d;
    kept = d.Write("a/b.txt", "x");
    EXPECT_EQ(ReadFile(kept), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ParseAnswer, ReadsStatusHeadersAndChunkedBody) {
  const auto a = ParseAnswer("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 404);
  EXPECT_EQ(a->Header("content-type"), "text/html");
  EXPECT_EQ(a->body, "abcde");
}

}  // namespace
}  // namespace vrn::platform::testutil
