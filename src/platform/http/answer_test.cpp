#include "platform/http/answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/handler.h"
#include "platform/http/spool.h"
#include "platform/testutil/testutil.h"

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

// A body handed over whole is the body, and what is written around it
// keeps its order; over a file it is dropped as any write is.
TEST(Answer, ABodyHandedOverWholeKeepsTheOrderOfTheWrites) {
  struct Case {
    std::string what;
    std::function<void(Answer&)> writes;
    int status;
    std::string body;
  };
  const auto whole = [](Answer& a, std::string s) { a.WriteOwned(std::move(s)); };
  for (const auto& c : std::vector<Case>{
           {"alone", [&](Answer& a) { whole(a, "<p>page"); }, 200, "<p>page"},
           {"after a status", [&](Answer& a) { a.WriteHeader(201), whole(a, "<p>page"); }, 201, "<p>page"},
           {"after a write", [&](Answer& a) { a.Write("<p>"), whole(a, "page"); }, 200, "<p>page"},
           {"before a write", [&](Answer& a) { whole(a, "<p>"), a.Write("page"); }, 200, "<p>page"},
           {"twice", [&](Answer& a) { whole(a, "<p>"), whole(a, "page"); }, 200, "<p>page"},
       }) {
    SCOPED_TRACE(c.what);
    Answer a;
    c.writes(a);
    const Result r = a.Finished();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
  }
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

TEST(Answer, HTMLAnswersRefuseToBeFramed) {
  struct Case {
    std::optional<std::string> setType;
    std::string body;
    bool framed;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "<!DOCTYPE html><p>x", false},
           {"TEXT/HTML;charset=utf-8", "x", false},
           {"text/html", "x", false},
           {"text/htmlish", "x", true},
           {std::nullopt, "{\"a\":1}", true},
           {"image/png", "\x89PNG", true},
       }) {
    SCOPED_TRACE(c.setType.value_or(c.body));
    Answer a;
    if (c.setType) a.Header().Set("Content-Type", *c.setType);
    a.Write(c.body);
    const Result r = a.Finished();
    EXPECT_EQ(r.headers.Has("X-Frame-Options"), !c.framed);
    EXPECT_EQ(r.headers.Get("Content-Security-Policy"),
              c.framed ? std::nullopt : std::optional<std::string>("frame-ancestors 'none'"));
  }
  // A policy of the handler's own stays beside it.
  Answer a;
  a.Header().Set("Content-Security-Policy", "sandbox");
  a.Write("<html>");
  EXPECT_EQ(a.Finished().headers.Values("Content-Security-Policy"),
            (std::vector<std::string>{"sandbox", "frame-ancestors 'none'"}));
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


// A server's spools, in a folder of their own.
struct Spools {
  explicit Spools(SpoolLimits::Caps caps = {.totalBytes = std::size_t{64} << 20, .writing = 2, .perAddress = 2})
      : limits(dir.Path(), caps) {}
  bool FolderEmpty() const { return std::filesystem::is_empty(dir.Path()); }
  testutil::TempDir dir;
  SpoolLimits limits;
};

// Rows until the body is n bytes long, after an opener that sniffs as HTML.
std::string writeRows(Answer& a, std::size_t n) {
  std::string written = "<!DOCTYPE html>";
  a.Write(written);
  const std::string row(999, 'r');
  while (written.size() < n && !a.Refused()) {
    a.Write(row + "\n");
    written += row + "\n";
  }
  return written;
}

TEST(Answer, ALongStreamIsSpooledAndGoesOutAsAFileOnceWritten) {
  Spools spools;
  {
    Spool spool(spools.limits, "10.0.0.1");
    Answer a(std::string(), &spool);
    a.Header().Set("X-Before", "1");
    a.Stream();
    const std::string written = writeRows(a, 300 * 1000);
    a.Header().Set("X-After", "1");  // after the status, as for any answer
    EXPECT_LT(a.Body().size(), kStreamHeld);  // the rest is in the spool
    EXPECT_EQ(a.Finished().body, written);
    const Result r = a.TakeFinished();
    ASSERT_TRUE(r.file);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.file->ReadAll(), written);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.headers.Get("X-Frame-Options"), "DENY");
    EXPECT_EQ(r.headers.Get("X-Before"), "1");
    EXPECT_FALSE(r.headers.Has("X-After"));
    EXPECT_EQ(spools.limits.Used(), written.size());
    EXPECT_TRUE(spools.FolderEmpty());  // the file has no name
  }
  EXPECT_EQ(spools.limits.Used(), 0u);
}

TEST(Answer, AShortStreamOrOneWithoutServerIsHeld) {
  Spools spools;
  Spool spool(spools.limits, "10.0.0.1");
  for (Spool* s : {&spool, static_cast<Spool*>(nullptr)}) {
    Answer a(std::string(), s);
    a.Stream();
    const std::string written = writeRows(a, s ? kStreamHeld - 1000 : 10 * kStreamHeld);
    const Result r = a.TakeFinished();
    EXPECT_FALSE(r.file);
    EXPECT_EQ(r.body, written);
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
  }
  EXPECT_EQ(spools.limits.Used(), 0u);
}

// Nothing went out while the handler ran, so a failure is answered in full.
TEST(Answer, AStreamThatFailsMidwayIsAnsweredAsAFailure) {
  Spools spools;
  Spool spool(spools.limits, "10.0.0.1");
  Answer a(std::string(), &spool);
  a.Header().Set("Content-Disposition", "attachment");
  a.Stream();
  writeRows(a, 5 * kStreamHeld);
  ASSERT_GT(spools.limits.Used(), 0u);
  a.Reset();  // as the router does for a handler that throws
  EXPECT_EQ(spools.limits.Used(), 0u);
  WriteError(a, 500, "failed");
  const Result r = a.TakeFinished();
  EXPECT_FALSE(r.file);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "failed\n");
  EXPECT_FALSE(r.headers.Has("Content-Disposition"));
}

// Another stream of the same address, begun, and what became of it.
enum class Other { None, Writing, WrittenShort, WrittenSpooled };

TEST(Answer, AStreamBeyondTheServersCapsIs503) {
  constexpr std::size_t kMany = std::size_t{64} << 20;
  struct Case {
    std::string name;
    SpoolLimits::Caps caps;
    Other other;
    bool refused, atOnce;
  };
  for (const auto& c : std::vector<Case>{
           {"within every cap", {kMany, 2, 2}, Other::Writing, false, false},
           {"beyond all bytes", {4 * kStreamHeld, 2, 0}, Other::None, true, false},
           {"all bytes spooled already", {kStreamHeld, 2, 0}, Other::WrittenSpooled, true, true},
           {"as many written at once as may be", {kMany, 1, 0}, Other::Writing, true, true},
           {"the other written", {kMany, 1, 0}, Other::WrittenShort, false, false},
           {"as many of the address as may be", {kMany, 2, 1}, Other::Writing, true, true},
           {"the other's short list gone", {kMany, 2, 1}, Other::WrittenShort, false, false},
           {"the other's spool still waiting", {kMany, 2, 1}, Other::WrittenSpooled, true, true},
       }) {
    SCOPED_TRACE(c.name);
    Spools spools(c.caps);
    Spool other(spools.limits, "10.0.0.1");
    if (c.other != Other::None) {
      ASSERT_TRUE(other.Begin());
      if (c.other == Other::WrittenSpooled) {
        ASSERT_TRUE(other.Append(std::string(kStreamHeld, 'o')));
      }
      if (c.other != Other::Writing) other.Written();
    }
    Spool spool(spools.limits, "10.0.0.1");
    Answer a(std::string(), &spool);
    a.Header().Set("Content-Disposition", "attachment");
    a.Stream();
    EXPECT_EQ(a.Refused(), c.atOnce);
    const std::string written = writeRows(a, 10 * kStreamHeld);
    EXPECT_EQ(a.Refused(), c.refused);
    EXPECT_EQ(written.size() < 10 * kStreamHeld, c.refused);  // the loop stopped early
    const Result r = a.TakeFinished();
    if (c.refused) {
      EXPECT_EQ(r.status, 503);
      EXPECT_EQ(r.headers.Get("Retry-After"), "5");
      EXPECT_EQ(r.body, "Service Unavailable\n");
      EXPECT_FALSE(r.file);
      EXPECT_FALSE(r.headers.Has("Content-Disposition"));
    } else {
      EXPECT_EQ(r.status, 200);
      ASSERT_TRUE(r.file);
      EXPECT_EQ(r.file->ReadAll(), written);
    }
    // Another address has streams of its own, unless all are written or spooled.
    Spool elsewhere(spools.limits, "10.0.0.2");
    EXPECT_EQ(elsewhere.Begin(), c.caps.perAddress > 0 || !c.atOnce);
  }
}

TEST(Answer, AFileIsTheBodyAndIsReadOnlyForARecorder) {
  testutil::TempDir dir;
  const std::string content(3 * BodyFile::kKeptBytes, 'f');
  const auto file = BodyFile::Open(dir.Write("big.txt", content).string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Kept(), "");  // too large to keep: sent from the descriptor
  Answer a;
  a.Write("dropped");
  a.SendFile(file);
  a.Write("dropped too");
  EXPECT_EQ(a.Finished().body, content);
  EXPECT_EQ(a.Finished().headers.Get("Content-Type"), "text/plain; charset=utf-8");
  const Result sent = a.TakeFinished();
  EXPECT_EQ(sent.file, file);
  EXPECT_EQ(sent.body, "");
  EXPECT_EQ(BodyFile::Open(dir.Path().string()), nullptr);  // a folder is no body
}

}  // namespace
}  // namespace vrn::platform::http
