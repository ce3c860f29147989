/*
 * Checks the helpers against a real shell, a real folder and fixed sample texts, without a network
 * connection.
 */
#include "platform/testutil/testutil.h"

#include <gtest/gtest.h>

namespace vrn::platform::testutil {
namespace {

TEST(Process, CapturesOutputAndExitStatus) {
  Process p("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  // Waiting first matters: the captured files are complete once the shell has exited.
  EXPECT_EQ(p.Wait(), 3);
  EXPECT_EQ(p.Stdout(), "out\n");
  EXPECT_EQ(p.Stderr(), "err\n");
}

TEST(TempDir, IsRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    // The inner block ends the folder's life while the path in kept survives for the check after
    // it.
    TempDir d;
    kept = d.Write("a/b.txt", "x");
    EXPECT_EQ(ReadFile(kept), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ImagesListed, CountsImageRowsWithoutTheirMasks) {
  const std::string list =
      "page   num  type   width height color comp bpc  enc interp  object ID x-ppi y-ppi size ratio\n"
      "--------------------------------------------------------------------------------------------\n"
      "   1     0 image     640   480  rgb     3   8  image  no        9  0    72    72  900K  100%\n"
      "   1     1 smask     640   480  gray    1   8  image  no        9  0    72    72  300K  100%\n"
      "   2     2 image      16    16  rgb     3   8  jpeg   no       14  0    72    72  1.0K  1.3%\n";
  EXPECT_EQ(ImagesListed(list), 2);
  // Cut before the first data row, the text holds just the heading and the rule, neither of which
  // may count.
  EXPECT_EQ(ImagesListed(list.substr(0, list.find("   1     0"))), 0);
}

TEST(ParseAnswer, ReadsStatusHeadersAndChunkedBody) {
  // The two chunks of 3 and 2 bytes join to "abcde", and the chunk of size 0 ends the body. The
  // lookup below uses the lower-case name, although the answer spells it with capitals.
  const auto a = ParseAnswer("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 404);
  EXPECT_EQ(a->Header("content-type"), "text/html");
  EXPECT_EQ(a->body, "abcde");
}

}  // namespace
}  // namespace vrn::platform::testutil
