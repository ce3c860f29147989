/*
 * Exercises the multipart reader from the boundary in a Content-Type value to the finished values
 * and files. The bodies are written out byte by byte, because the line breaks around delimiters
 * decide where content ends. ParseMultipart works through VisitMultipart, so its cases cover the
 * visiting loop as well.
 */
#include "platform/http/multipart.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

// The refused values fail for different reasons: an empty value, a trailing blank, 71 bytes where
// 70 is the limit, a carriage return, a quote that never closes, and no parameter at all.
TEST(MultipartBoundary, ReadsTheParameterInAnyFormAndRefusesBadBoundaries) {
  struct Case {
    std::string contentType;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxk", "----WebKitFormBoundary7MA4YWxk"},
           {"multipart/form-data;BOUNDARY=\"a b'()+_,-./:=?\"", "a b'()+_,-./:=?"},
           {"multipart/form-data; charset=utf-8 ;\tboundary = xyz ; x=1", "xyz"},
           {"multipart/form-data; boundary=", std::nullopt},
           {"multipart/form-data; boundary=\"ends in blank \"", std::nullopt},
           {"multipart/form-data; boundary=" + std::string(71, 'b'), std::nullopt},
           {"multipart/form-data; boundary=a\rb", std::nullopt},
           {"multipart/form-data; boundary=\"unclosed", std::nullopt},
           {"multipart/form-data", std::nullopt},
       }) {
    SCOPED_TRACE(c.contentType);
    EXPECT_EQ(MultipartBoundary(c.contentType), c.want);
  }
}

// The line break before a delimiter belongs to the delimiter, so the first value is "Shop" without
// one. The second inputName has only that break after its head and therefore reads as an empty
// value, not as a missing one.
TEST(ParseMultipart, ReadsValuesAndFilesInOrder) {
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"inputName\"\r\n\r\n"
      "Shop\r\n"
      "--XyZ  \r\n"  // padding after a delimiter is allowed
      "content-disposition: FORM-DATA; filename=\"a\\b%22.png\"; name=\"upload\"\r\n"
      "Content-Type: image/png\r\n\r\n"
      "\x89PNG\r\nx--XyZ inside a line is no delimiter\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"inputName\"\r\n\r\n"
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data\r\n\r\n"
      "nameless, skipped\r\n"
      "--XyZ\r\n"
      "Content-Disposition: attachment; name=\"other\"\r\n\r\n"
      "not form data, skipped\r\n"
      "--XyZ--\r\n"
      "epilogue";
  const auto parts = ParseMultipart(body, "XyZ");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->values.Items(),
            (std::vector<std::pair<std::string, std::string>>{{"inputName", "Shop"}, {"inputName", ""}}));
  // One file shows that the attachment part was dropped although it has a name: its disposition is
  // not form-data.
  ASSERT_EQ(parts->files.size(), 1u);
  EXPECT_EQ(parts->files[0].name, "upload");
  EXPECT_EQ(parts->files[0].fileName, "a\\b%22.png");
  EXPECT_EQ(parts->files[0].contentType, "image/png");
  EXPECT_EQ(parts->files[0].content, "\x89PNG\r\nx--XyZ inside a line is no delimiter");
}

// A delimiter matches by prefix, so "--bx--" is found as "--b"; the "x-" after it is neither "--"
// nor blanks and a line break, and the body is refused. A bare "--b" at the end fails the same
// check with nothing left to read.
TEST(ParseMultipart, RefusesIncompleteBodies) {
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  for (const std::string& body : std::vector<std::string>{
           part,                                                               // no closing delimiter
           part + "--b",                                                       // a delimiter that opens nothing
           part + "--bx--",                                                    // another boundary
           "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n1\r\n--b--",  // no end of the part's head
           "--b junk\r\n\r\n1\r\n--b--",                                       // text after a delimiter
           "no delimiter at all",
           "",
       }) {
    SCOPED_TRACE(body);
    EXPECT_EQ(ParseMultipart(body, "b"), std::nullopt);
  }
  // The same part passes once it is closed, so the refusals above come from the endings. A body of
  // just the closing delimiter is complete too, with no parts.
  EXPECT_TRUE(ParseMultipart(part + "--b--", "b"));
  EXPECT_TRUE(ParseMultipart("--b--", "b"));
}

}  // namespace
}  // namespace vrn::platform::http
