/*
 * Exercises a request built straight from method, target, headers and body, without a server or
 * socket. Most tests walk a table of cases: each row names its input in a scoped trace, builds a
 * Request and compares what its accessors return, with std::nullopt standing for absent as opposed
 * to empty. The memory test depends on the replaced global operator new, whose running total
 * allocatedBy reads before and after a call. The context tests instead change one request step by
 * step, so the order of their SetValue and Value calls matters.
 */
#include "platform/http/request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/http/error.h"

// Every allocation of this test program is counted, so that a test can tell
// how much memory reading a request takes.
namespace {
// Grows with each counted allocation and is not lowered on delete, so a difference of two readings
// is the bytes asked for, not the bytes still held. It is constant-initialized, so allocations
// made before main can already use it.
std::atomic<std::size_t> gAllocated{0};
}  // namespace

// The default new[] forwards here, so arrays are counted too. A request for 0 bytes asks malloc
// for 1, because malloc(0) may return null, which would be taken for exhausted memory.
void* operator new(std::size_t n) {
  gAllocated.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both the plain and the sized form
// must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vrn::platform::http {
namespace {

// The bytes allocated while f runs.
template <typename F>
std::size_t allocatedBy(F f) {
  // Memory that f frees again still counts, and so does what another thread allocates meanwhile.
  const std::size_t before = gAllocated.load();
  f();
  return gAllocated.load() - before;
}

TEST(Request, SplitsTheTargetAndDecodesThePathOnce) {
  struct Case {
    std::string target, escaped, path, query;
  };
  // The target is cut at the first question mark. Decoding runs once: %252e becomes %2e and not a
  // dot, and %2F becomes a slash in Path while EscapedPath keeps it apart from a real one. A plus
  // stays a plus in a path, and the malformed %zz in a query does not make the constructor throw.
  for (const auto& c : std::vector<Case>{
           {"/a%20b/%2F?x=1&y", "/a%20b/%2F", "/a b//", "x=1&y"},
           {"/static/%252e%252e/x", "/static/%252e%252e/x", "/static/%2e%2e/x", ""},
           {"/a+b?", "/a+b", "/a+b", ""},
           {"/%C3%A4?q=%zz", "/%C3%A4", "/\xC3\xA4", "q=%zz"},
       }) {
    SCOPED_TRACE(c.target);
    const Request r("GET", c.target);
    EXPECT_EQ(r.EscapedPath(), c.escaped);
    EXPECT_EQ(r.Path(), c.path);
    EXPECT_EQ(r.RawQuery(), c.query);
  }
}

TEST(Request, RefusesTargetsThatAreNoAbsolutePath) {
  // Besides targets without a leading slash, the constructor must throw on an escape with non-hex
  // digits (%zz), a truncated one (%2) and the control bytes 0x01 and 0x7f.
  for (const std::string target : {"", "a/b", "*", "http://host/a", "/a%zz", "/a%2", "/a\x01", "/a\x7f"}) {
    SCOPED_TRACE(target);
    EXPECT_THROW(Request("GET", target), Error);
  }
}

TEST(Request, FormValuePrefersTheFormBodyAndPostFormValueReadsOnlyIt) {
  const Headers form{{"content-type", "application/x-www-form-urlencoded; charset=UTF-8"}};
  struct Case {
    std::string method;
    Headers headers;
    std::string target, body, name;
    std::optional<std::string> formValue, postFormValue;
  };
  // For a GET the form body is ignored, while DELETE reads it. In x+y%2B the plus turns into a
  // blank and %2B into a plus, giving "x y+". Of a=1&a=2 the first wins. A pair with a bad escape
  // counts as absent, whereas a bare flag is present with an empty value.
  for (const auto& c : std::vector<Case>{
           {"POST", form, "/?a=query", "a=body", "a", "body", "body"},
           {"PUT", form, "/?a=query", "b=1", "a", "query", std::nullopt},
           {"PATCH", form, "/", "a=x+y%2B", "a", "x y+", "x y+"},
           {"DELETE", form, "/", "a=1&a=2", "a", "1", "1"},
           {"GET", form, "/?a=query", "a=body", "a", "query", std::nullopt},
           {"POST", Headers{{"Content-Type", "text/plain"}}, "/?a=q", "a=body", "a", "q", std::nullopt},
           {"POST", Headers{}, "/?a=q", "a=body", "a", "q", std::nullopt},
           {"POST", form, "/?a=+%20", "", "a", "  ", std::nullopt},
           {"POST", form, "/", "bad=%zz&a;b=1&flag&=v", "bad", std::nullopt, std::nullopt},
           {"POST", form, "/", "flag&x=1", "flag", "", ""},
       }) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.body);
    const Request r(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(r.FormValue(c.name), c.formValue);
    EXPECT_EQ(r.PostFormValue(c.name), c.postFormValue);
    EXPECT_EQ(r.Body(), c.body);  // parsing leaves the body readable
  }
}

TEST(Request, FormValuesComeFromAMultipartBodyToo) {
  // Part values are taken literally: x+y%2B must come back unchanged, unlike in a URL-encoded
  // form.
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx+y%2B\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"t.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nfile text\r\n--B--\r\n";
  struct Case {
    std::string method, contentType, body;
    std::optional<std::string> a, f;
    std::optional<std::string> file;
  };
  // Cutting the last 4 bytes turns the closing --B-- into --B. The body then counts as unfinished,
  // and even its complete part "a" is not used, so the query's value is returned. A wrong or
  // absent boundary has the same result.
  for (const auto& c : std::vector<Case>{
           {"POST", "multipart/form-data; boundary=B", body, "x+y%2B", std::nullopt, "file text"},
           {"PATCH", "Multipart/Form-Data ; boundary=\"B\"", body, "x+y%2B", std::nullopt, "file text"},
           {"POST", "multipart/form-data; boundary=C", body, "query", std::nullopt, std::nullopt},
           {"POST", "multipart/form-data", body, "query", std::nullopt, std::nullopt},
           {"POST", "multipart/form-data; boundary=B", body.substr(0, body.size() - 4), "query", std::nullopt,
            std::nullopt},
           {"GET", "multipart/form-data; boundary=B", body, "query", std::nullopt, std::nullopt},
       }) {
    // The size tells the truncated row from the first one, which has the same method and content
    // type.
    SCOPED_TRACE(c.method + " " + c.contentType + " " + std::to_string(c.body.size()));
    const Request r(c.method, "/?a=query", Headers{{"Content-Type", c.contentType}}, c.body);
    EXPECT_EQ(r.FormValue("a"), c.a);
    EXPECT_EQ(r.FormValue("f"), c.f);  // a file is no form value
    const auto file = r.FormFile("f");
    EXPECT_EQ(file ? std::optional(file->content) : std::nullopt, c.file);
    if (file) {
      EXPECT_EQ(file->fileName, "t.txt");
      EXPECT_EQ(file->contentType, "text/plain");
    }
  }
}

TEST(Request, ReadsALargeFormWhereItLiesAndCopiesOnlyTheValueAsked) {
  const std::size_t big = std::size_t{4} << 20;
  const std::string value(big, 'v');
  struct Case {
    std::string contentType, body;
  };
  // The large value lies between a and b, so finding b means getting past all 4 MiB of it.
  for (const auto& c : std::vector<Case>{
           {"application/x-www-form-urlencoded", "a=1&upload=" + value + "&b=2"},
           {"multipart/form-data; boundary=B",
            "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"upload\"\r\n\r\n" +
                value +
                "\r\n--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n"},
       }) {
    SCOPED_TRACE(c.contentType);
    const Request r("POST", "/", Headers{{"Content-Type", c.contentType}}, c.body);
    // The second round holds repeated lookups to the same limits as the first.
    for (int round = 0; round < 2; ++round) {
      std::optional<std::string> a, b, missing, upload;
      // The three small lookups share one limit of 4096 bytes; a single copy of the 4 MiB body
      // would exceed it about 1024 times.
      EXPECT_LT(allocatedBy([&] {
                  a = r.FormValue("a");
                  b = r.FormValue("b");
                  missing = r.FormValue("missing");
                }),
                4096u);
      EXPECT_EQ(a, "1");
      EXPECT_EQ(b, "2");
      EXPECT_EQ(missing, std::nullopt);
      // Leaves room for one copy of the value and 4096 bytes besides; a second copy would need 8
      // MiB and fail.
      EXPECT_LT(allocatedBy([&] { upload = r.FormValue("upload"); }), big + 4096);
      EXPECT_EQ(upload, value);
    }
  }
}

TEST(BodyTypeOf, ReadsTheMediaTypeWithoutParametersBlanksOrCase) {
  struct Case {
    std::string contentType;
    BodyType want;
  };
  // The type ends at the semicolon, and blanks or tabs around it are dropped. Without a semicolon
  // the whole text is compared, so a charset after a mere blank gives Other, and jsonx does not
  // pass as a prefix match.
  for (const auto& [contentType, want] : std::vector<Case>{
           {"application/x-www-form-urlencoded", BodyType::Form},
           {"application/x-www-form-urlencoded\t;charset=utf-8", BodyType::Form},
           {" \tApplication/X-WWW-Form-URLEncoded ; charset=utf-8", BodyType::Form},
           {"application/x-www-form-urlencoded;", BodyType::Form},
           {"application/json; charset=utf-8", BodyType::JSON},
           {"APPLICATION/JSON\t", BodyType::JSON},
           {"multipart/form-data; boundary=x", BodyType::Multipart},
           {"application/x-www-form-urlencoded charset=utf-8", BodyType::Other},
           {"application/jsonx", BodyType::Other},
           {"text/plain", BodyType::Other},
           {"", BodyType::Other},
           {" ; ", BodyType::Other},
       }) {
    SCOPED_TRACE(contentType);
    EXPECT_EQ(BodyTypeOf(contentType), want);
    // The form parser goes by the same decision.
    const Request r("POST", "/", {{"Content-Type", contentType}}, "a=1");
    EXPECT_EQ(r.PostFormValue("a").has_value(), want == BodyType::Form);
  }
}

TEST(Request, CookieTakesTheFirstWellFormedMatch) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<std::string> want;
  };
  // Names match whole and by case, so neither S nor ss answers for s. Surrounding quotes are
  // removed, but a blank after the equals sign belongs to the value. A value with a backslash is
  // skipped and the search goes on to the next s.
  for (const auto& c : std::vector<Case>{
           {{"a=1; s=first; s=second"}, "first"},
           {{"a=1", "s=other-line"}, "other-line"},
           {{" s =v ; t=1"}, "v"},
           {{"s= spaced"}, " spaced"},
           {{"s=\"quoted\""}, "quoted"},
           {{"s=bad\\value; s=good"}, "good"},
           {{"S=case"}, std::nullopt},
           {{"ss=1; xs=2"}, std::nullopt},
           {{"s="}, ""},
           {{}, std::nullopt},
       }) {
    Headers h;
    for (const auto& l : c.lines) h.Add("Cookie", l);
    // The last row has no Cookie line at all, so lines[0] must not be read for it.
    SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
    EXPECT_EQ(Request("GET", "/", h).Cookie("s"), c.want);
  }
}

TEST(Request, HeadersIgnoreCaseAndKeepEveryValue) {
  Headers h{{"x-thing", "1"}, {"X-THING", "2"}};
  const Request r("GET", "/", h);
  EXPECT_EQ(r.Header().Get("X-Thing"), "1");
  EXPECT_EQ(r.Header().Values("x-tHiNg"), (std::vector<std::string>{"1", "2"}));
  // The field was added as x-thing: names are stored in canonical case, not as given.
  EXPECT_EQ(r.Header().Fields().front().first, "X-Thing");
  EXPECT_EQ(r.Header().Get("Other"), std::nullopt);
}

struct Loaded {
  std::string name;
};

TEST(Request, ContextValuesAreTypedSetInPlaceAndKeyedByIdentity) {
  const ContextKey<std::shared_ptr<Loaded>> project("project");
  const ContextKey<std::string> plainText("project");  // same name, another key
  // A copied key keeps the identity of its source, so it finds what was stored under project.
  const ContextKey<std::shared_ptr<Loaded>> copy = project;
  Request r("GET", "/");
  // Value returns a pointer to the stored value, null when none was set; the stored type is itself
  // a shared_ptr here, hence the double dereference below.
  EXPECT_EQ(r.Value(project), nullptr);

  r.SetValue(project, std::make_shared<Loaded>(Loaded{"first"}));
  r.SetValue(plainText, std::string("text"));
  Request& seenByLaterFilter = r;
  ASSERT_NE(seenByLaterFilter.Value(copy), nullptr);
  EXPECT_EQ((*seenByLaterFilter.Value(copy))->name, "first");
  EXPECT_EQ(*r.Value(plainText), "text");

  r.SetValue(project, std::make_shared<Loaded>(Loaded{"second"}));  // a later value hides the earlier
  EXPECT_EQ((*r.Value(project))->name, "second");
  const Request& constView = r;
  EXPECT_EQ(*constView.Value(plainText), "text");
}

// A unique_ptr cannot be copied, so this compiles only while SetValue moves its argument in and
// Value hands out a pointer, leaving ownership with the request.
TEST(Request, ContextHoldsMoveOnlyValues) {
  const ContextKey<std::unique_ptr<int>> key("n");
  Request r("GET", "/");
  r.SetValue(key, std::make_unique<int>(7));
  ASSERT_NE(r.Value(key), nullptr);
  EXPECT_EQ(**r.Value(key), 7);
}

}  // namespace
}  // namespace vrn::platform::http
