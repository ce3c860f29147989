#include "platform/http/answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/handler.h"
#include "platform/http/spool.h"
#include "platform/http/status.h"
#include "platform/log/log.h"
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
  explicit Spools(SpoolLimits::Caps caps = {.perAnswer = std::size_t{64} << 20, .perKey = 1})
      : limits(dir.Path(), caps) {}
  bool FolderEmpty() const { return std::filesystem::is_empty(dir.Path()); }
  // Whether a new spool of the key may begin: one has no place while the
  // key has as many as it may.
  bool Free(const std::string& key) {
    Spool probe(limits, key);
    return probe.Begin();
  }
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
    EXPECT_FALSE(spools.Free("10.0.0.1"));  // its file waits to go out
    EXPECT_TRUE(spools.FolderEmpty());      // the file has no name
  }
  EXPECT_TRUE(spools.Free("10.0.0.1"));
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
  EXPECT_TRUE(spools.Free("10.0.0.1"));  // a held answer keeps no place
}

// Nothing went out while the handler ran, so a failure is answered in full.
TEST(Answer, AStreamThatFailsMidwayIsAnsweredAsAFailure) {
  Spools spools;
  Spool spool(spools.limits, "10.0.0.1");
  Answer a(std::string(), &spool);
  a.Header().Set("Content-Disposition", "attachment");
  a.Stream();
  writeRows(a, 5 * kStreamHeld);
  ASSERT_FALSE(spools.Free("10.0.0.1"));
  a.Reset();  // as the router does for a handler that throws
  EXPECT_TRUE(spools.Free("10.0.0.1"));
  WriteError(a, 500, "failed");
  const Result r = a.TakeFinished();
  EXPECT_FALSE(r.file);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "failed\n");
  EXPECT_FALSE(r.headers.Has("Content-Disposition"));
}

// Another stream of the same client, begun, and what became of it.
enum class Other { None, Writing, WrittenShort, WrittenSpooled };

// A spool is refused 503 while the client's own spools wait (they will go),
// and 507 when the answer, or the file system, has no room for it: a retry
// would not mend that. Either keeps the handler's Cache-Control and nothing
// else it set. Other clients are never refused for it.
TEST(Answer, AStreamBeyondItsClientsShareIsRefused) {
  constexpr std::size_t kMany = std::size_t{64} << 20;
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max() / 2;
  struct Case {
    std::string name;
    SpoolLimits::Caps caps;
    Other other;
    std::string key;  // the answer is counted as; "" its address
    int status;       // 0: not refused
    bool atOnce;
  };
  for (const auto& c : std::vector<Case>{
           {"within every cap", {kMany, 2}, Other::Writing, "", 0, false},
           {"beyond what one answer may spool", {4 * kStreamHeld, 2}, Other::None, "", 507, false},
           {"as many of the client as may be", {kMany, 1}, Other::Writing, "", 503, true},
           {"the other's short list gone", {kMany, 1}, Other::WrittenShort, "", 0, false},
           {"the other's spool still waiting", {kMany, 1}, Other::WrittenSpooled, "", 503, true},
           {"counted as another client", {kMany, 1}, Other::WrittenSpooled, "user alice", 0, false},
           {"the file system keeps more than it has", {kMany, 2, kAll}, Other::None, "", 507, true},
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
    a.Header().Set("Cache-Control", "no-store");
    a.CountAs(c.key);
    a.Stream();
    EXPECT_EQ(a.Refused(), c.atOnce);
    const std::string written = writeRows(a, 10 * kStreamHeld);
    EXPECT_EQ(a.Refused(), c.status != 0);
    EXPECT_EQ(written.size() < 10 * kStreamHeld, c.status != 0);  // the loop stopped early
    const Result r = a.TakeFinished();
    if (c.status != 0) {
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.headers.Get("Retry-After"), c.status == 503 ? std::optional<std::string>("5") : std::nullopt);
      EXPECT_EQ(r.body, std::string(StatusText(c.status)) + "\n");
      EXPECT_FALSE(r.file);
      EXPECT_FALSE(r.headers.Has("Content-Disposition"));
      EXPECT_EQ(r.headers.Get("Cache-Control"), "no-store");
    } else {
      EXPECT_EQ(r.status, 200);
      ASSERT_TRUE(r.file);
      EXPECT_EQ(r.file->ReadAll(), written);
    }
    // Another client has spools of its own, unless the disk has no room.
    Spool elsewhere(spools.limits, "10.0.0.2");
    EXPECT_EQ(elsewhere.Begin(), c.caps.reserve == 0);
  }
}

// A spool that cannot be written is 507, and its cause is logged once, not
// once for every answer, until a spool is written again.
TEST(Answer, ASpoolThatCannotBeWrittenIs507AndLoggedOnce) {
  testutil::TempDir dir;
  // A file where the folder should be: no file can be made below it.
  SpoolLimits limits(dir.Write("not a folder", "x"), {.perAnswer = std::size_t{64} << 20, .perKey = 0});
  log::Init(false);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    Spool spool(limits, "10.0.0.1");
    Answer a(std::string(), &spool);
    a.Stream();
    writeRows(a, 10 * kStreamHeld);
    EXPECT_EQ(a.TakeFinished().status, 507);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string cause = "no file can be made there: Not a directory";
  EXPECT_NE(log.find(cause), std::string::npos) << log;
  EXPECT_EQ(log.find(cause), log.rfind(cause)) << log;
}

// Rows of 1,000 bytes, a few to a piece, as a list's reader hands them
// out; notes the pieces it was asked for. failAt: the row whose piece throws.
class Rows : public Producer {
 public:
  explicit Rows(std::size_t rows, std::size_t failAt = 0, int* asked = nullptr)
      : rows_(rows), failAt_(failAt), asked_(asked) {}
  bool Next(std::string& out, std::size_t want) override {
    if (asked_) ++*asked_;
    const std::size_t end = std::min(rows_, made_ + std::max<std::size_t>(1, want / 1000));
    for (; made_ < end; ++made_) {
      if (made_ + 1 == failAt_) throw std::runtime_error("row " + std::to_string(failAt_) + " cannot be read");
      out += row(made_);
    }
    return made_ < rows_;
  }
  static std::string row(std::size_t i) { return std::string(999, static_cast<char>('a' + i % 26)) + "\n"; }
  static std::string all(std::size_t rows) {
    std::string out;
    for (std::size_t i = 0; i < rows; ++i) out += row(i);
    return out;
  }

 private:
  const std::size_t rows_, failAt_;
  int* asked_;
  std::size_t made_ = 0;
};

// The first pieces are made at once, up to what an answer holds: a body
// that ends within them is held with its length; the rest of a longer one
// is left to the server, or made at once without one; for a HEAD nothing
// is made.
TEST(Answer, APulledBodyIsHeldWhenShortAndLeftToTheServerWhenLong) {
  struct Case {
    std::string name;
    std::size_t rows;
    Delivery delivery;
    bool pulled, producer;
    std::size_t held;  // rows in the body
  };
  const std::size_t first = kStreamHeld / 1000 + 1;  // the rows of the first pieces
  for (const auto& c : std::vector<Case>{
           {"short", 20, {.pulls = true}, false, false, 20},
           {"none", 0, {.pulls = true}, false, false, 0},
           {"long", 400, {.pulls = true}, true, true, first},
           {"long, without a server", 400, {}, false, false, 400},
           {"long, for a HEAD", 400, {.pulls = true, .headOnly = true}, true, false, 0},
           {"short, for a HEAD", 20, {.pulls = true, .headOnly = true}, true, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    Answer a(std::string(), nullptr, c.delivery);
    a.Header().Set("Content-Type", "text/plain; charset=utf-8");
    a.Pull(std::make_unique<Rows>(c.rows, 0, &asked));
    a.Write("dropped");
    EXPECT_EQ(asked == 0, c.delivery.headOnly);
    Result r = a.TakeFinished();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.pulled, c.pulled);
    EXPECT_EQ(r.producer != nullptr, c.producer);
    EXPECT_TRUE(r.body == Rows::all(c.held)) << r.body.size() << " bytes";
    if (!r.producer) continue;
    std::string rest = r.body;
    while (r.producer->Next(rest, 64 << 10)) {
    }
    EXPECT_TRUE(rest == Rows::all(c.rows)) << rest.size() << " bytes";
  }
}

// A failure among the first pieces is thrown from Pull, so that the
// handler's failure is answered as any; Reset forgets the producer.
TEST(Answer, AFailureOfTheFirstPiecesIsThrownAndResetForgetsThePieces) {
  Answer failing(std::string(), nullptr, {.pulls = true});
  EXPECT_THROW(failing.Pull(std::make_unique<Rows>(400, 10)), std::runtime_error);
  failing.Reset();
  WriteError(failing, 500, "failed");
  EXPECT_EQ(failing.TakeFinished().body, "failed\n");

  Answer reset(std::string(), nullptr, {.pulls = true});
  reset.CountAs("user alice");
  reset.Pull(std::make_unique<Rows>(400));
  reset.Reset();
  reset.Write("short");
  const Result r = reset.TakeFinished();
  EXPECT_FALSE(r.pulled);
  EXPECT_FALSE(r.producer);
  EXPECT_EQ(r.body, "short");
  EXPECT_EQ(r.key, "user alice");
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
