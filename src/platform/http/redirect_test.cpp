/*
 * Runs Redirect on a fresh Answer and inspects the finished result. One table fixes how targets
 * become Location values, the other how the method decides on body and Content-Type.
 */
#include "platform/http/redirect.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

// For "/a/b" and "./c/../d/" the last segment of the request path is dropped, giving
// "/a/./c/../d/", which cleans to "/a/d/". Climbing above the root ends at "/". The "%zz" target
// does not parse, so its ".." stays unresolved.
TEST(Redirect, ResolvesRelativeTargetsAgainstTheRequestDirectory) {
  struct Case {
    std::string requestTarget, target, location;
  };
  for (const auto& c : std::vector<Case>{
           {"/explore/", "projects", "/explore/projects"},
           {"/a/b/testcases/save", "../", "/a/b/"},
           {"/a/b/", "dashboard", "/a/b/dashboard"},
           {"/a/b", "./c/../d/", "/a/d/"},
           {"/", "/explore", "/explore"},
           {"/x/y", "/a//b/./c", "/a/b/c"},
           {"/x%20y/z?q=1", "w?k=v&back=../x", "/x%20y/w?k=v&back=../x"},
           {"/a/b", "../../../..", "/"},
           {"/a", "https://example.org/p/../q", "https://example.org/p/../q"},
           {"/a", "//other/x", "//other/x"},
           {"/a/b", "%zz/../c", "%zz/../c"},
           {"/a/", "\xC3\xA4", "/a/%C3%A4"},
           // Control bytes never reach the header, wherever they stand.
           {"/a/", "next\r\nSet-Cookie: x=1", "next%0D%0ASet-Cookie: x=1"},
           {"/a/", "/b?n=1\nX: y", "/b?n=1%0AX: y"},
           {"/a/", "https://h/\x7f\x01\t", "https://h/%7F%01%09"},
           {"/a/", std::string("b\0c", 3), "b%00c"},
       }) {
    SCOPED_TRACE(c.requestTarget + " -> " + c.target);
    Answer a;
    Redirect(a, Request("GET", c.requestTarget), c.target, 303);
    const Result r = a.Finished();
    EXPECT_EQ(r.status, 303);
    EXPECT_EQ(r.headers.Get("Location"), c.location);
  }
}

// HEAD gets the Content-Type that GET would have but no body; POST gets neither. The '<' in the
// target shows that the link text is escaped for HTML.
TEST(Redirect, OnlyAGetAnswerCarriesTheLink) {
  // The loop variable is a std::string, so the comparisons with "GET" and "POST" below compare
  // text, not pointers.
  for (const std::string method : {"GET", "HEAD", "POST"}) {
    SCOPED_TRACE(method);
    Answer a;
    Redirect(a, Request(method, "/a/"), "b<", 301);
    const Result r = a.Finished();
    EXPECT_EQ(r.body, method == "GET" ? "<a href=\"/a/b&lt;\">Moved Permanently</a>.\n\n" : "");
    EXPECT_EQ(r.headers.Has("Content-Type"), method != "POST");
  }
}

}  // namespace
}  // namespace vrn::platform::http
