/*
 * Runs DetectContentType over one table of named bodies, each with the type it must give. The rows
 * cover the HTML and XML openers, many of the signatures and the choice between text and binary,
 * along with near misses that must fall back to text.
 */
#include "platform/http/sniff.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

using namespace std::string_literals;

TEST(DetectContentType, FollowsTheSniffingTable) {
  struct Case {
    // data is a std::string so that it can hold zero bytes. Rows that contain them carry the s
    // suffix, as a plain literal would be cut at its first zero.
    std::string name, data, want;
  };
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  // "abc\x01" and "def" stand apart because the escape would otherwise take in the hex digits of
  // "def". The font row of 34 'z' bytes shows that bytes under a zero mask may have any value. In
  // the last row the control byte has index 512, the first one past the cut; one place earlier it
  // would turn the answer into application/octet-stream.
  for (const auto& c : std::vector<Case>{
           {"doctype", "<!DOCTYPE html>\n<html>", html},
           {"doctype any case after blanks", " \t\r\n<!doctype HTML>", html},
           {"html tag", "<HtMl><head>", html},
           {"paragraph", "<p>Hello</p>", html},
           {"comment", "<!-- x -->", html},
           {"tag needs a terminator", "<pre>x</pre>", text},
           {"opener at the very end", "<html", text},
           {"not at the start", "x <html>", text},
           {"xml", "<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
           {"pdf", "%PDF-1.7\n%\xE2\xE3", "application/pdf"},
           {"pdf needs no leading blanks", " %PDF-1.7", text},
           {"postscript", "%!PS-Adobe-3.0", "application/postscript"},
           {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
           {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
           {"gif", "GIF89a\x01\0\x01\0"s, "image/gif"},
           {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
           {"bmp", "BM\x36\0\0\0"s, "image/bmp"},
           {"icon", "\0\0\x01\0\x01\0"s, "image/x-icon"},
           {"wave", "RIFF\x10\0\0\0WAVEfmt "s, "audio/wave"},
           {"mp4",
            "\0\0\0\x18"
            "ftypmp42\0\0\0\0mp42isom"s,
            "video/mp4"},
           {"webm", "\x1A\x45\xDF\xA3\x01\0"s, "video/webm"},
           {"woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
           {"ttf", "\0\x01\0\0\0\x0A"s, "font/ttf"},
           {"eot", std::string(34, 'z') + "LP", "application/vnd.ms-fontobject"},
           {"zip", "PK\x03\x04\x14\0"s, "application/zip"},
           {"gzip", "\x1F\x8B\x08\0"s, "application/x-gzip"},
           {"wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
           {"utf-8 bom", "\xEF\xBB\xBFhello", text},
           {"utf-16le bom", "\xFF\xFEh\0i\0"s, "text/plain; charset=utf-16le"},
           {"json is text", "{\"Version\":\"1\"}", text},
           {"plain text", "Invalid cookie!", text},
           {"utf-8 text",
            "Gr\xC3\xBC\xC3\x9F"
            "e",
            text},
           {"binary byte",
            "abc\x01"
            "def",
            "application/octet-stream"},
           {"escape byte is text", "\x1B[0m", text},
           {"only the first 512 bytes count", std::string(512, 'a') + "\x01", text},
       }) {
    // Puts the row's name into the message of a failure. EXPECT_EQ lets the rows after a failed
    // one still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectContentType(c.data), c.want);
  }
}

}  // namespace
}  // namespace vrn::platform::http
