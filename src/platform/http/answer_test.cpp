#include "platform/http/answer.h"

#include <gtest/gtest.h>

#include "platform/http/handler.h"

namespace vrn::platform::http {
namespace {

TEST(Answer, TheFirstStatusWinsAndLaterHeadersStayBehind) {
  Answer a;
  a.Header().Set("X-Before", "1");
  a.WriteHeader(404);
  a.WriteHeader(500);
  a.Header().Set("X-After", "1");
  a.Write("gone");
  const Result r = a.Finished();
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.headers.Get("X-Before"), "1");
  EXPECT_FALSE(r.headers.Has("X-After"));
  EXPECT_EQ(r.body, "gone");
}

TEST(Answer, WritingABodyWritesStatus200) {
  Answer a;
  a.Write("<!DOCTYPE html><p>x");
  a.WriteHeader(303);
  EXPECT_EQ(a.Finished().status, 200);
}

TEST(Answer, SniffsTheTypeOnlyWhenNoneWasSetAndAlwaysSaysNosniff) {
  struct Case {
    std::optional<std::string> setType;
    std::string body;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "  <html><body>", "text/html; charset=utf-8"},
           {std::nullopt, "{\"a\":1}", "text/plain; charset=utf-8"},
           {"application/json", "{\"a\":1}", "application/json"},
           {std::nullopt, "", std::nullopt},
       }) {
    SCOPED_TRACE(c.body);
    Answer a;
    if (c.setType) a.Header().Set("content-type", *c.setType);
    a.Write(c.body);
    const Result r = a.Finished();
    EXPECT_EQ(r.headers.Get("Content-Type"), c.want);
    EXPECT_EQ(r.headers.Values("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
  }
}

TEST(Answer, NoBodyGoesOutWithA304) {
  Answer a;
  a.WriteHeader(304);
  a.Write("x");
  const Result r = a.Finished();
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.headers.Has("Content-Type"));
}

TEST(Answer, ResetForgetsStatusHeadersAndBody) {
  Answer a;
  a.Header().Set("Set-Cookie", "a=1");
  a.WriteHeader(201);
  a.Write("half a page");
  a.Reset();
  WriteError(a, 500, "failed");
  const Result r = a.Finished();
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(r.headers.Has("Set-Cookie"));
  EXPECT_EQ(r.body, "failed\n");
  EXPECT_EQ(r.headers.Get("Content-Type"), "text/plain; charset=utf-8");
}

TEST(Answer, SetCookieAddsOneHeaderPerCookieAndDropsBadNames) {
  Answer a;
  a.SetCookie(Cookie{.name = "a", .value = "1"});
  a.SetCookie(Cookie{.name = "b", .value = "2", .path = "/"});
  a.SetCookie(Cookie{.name = "bad name", .value = "3"});
  EXPECT_EQ(a.Finished().headers.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2; Path=/"}));
}

}  // namespace
}  // namespace vrn::platform::http
