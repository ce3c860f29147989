#include "platform/http/answer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/http/handler.h"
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


// A sink that keeps what it is handed, and may say that the client is gone.
struct Recorded final : StreamSink {
  std::optional<Result> head;
  std::vector<std::string> pieces;
  bool gone = false;
  bool Begin(Result h) override {
    head = std::move(h);
    return !gone;
  }
  bool Push(std::string& piece) override {
    if (gone) return false;
    pieces.push_back(std::move(piece));
    piece.clear();
    return true;
  }
};

TEST(Answer, AStreamGoesOutInPiecesWithTheHeadAndTypeOfItsFirst) {
  Recorded sink;
  Answer a(std::string(), &sink);
  a.Header().Set("X-Before", "1");
  a.Stream();
  std::string written = "<!DOCTYPE html>";
  a.Write(written);
  EXPECT_FALSE(sink.head);  // nothing goes before a piece is full
  const std::string row(1000, 'r');
  while (sink.pieces.size() < 2) {
    a.Write(row);
    written += row;
  }
  a.Header().Set("X-After", "1");
  ASSERT_TRUE(sink.head);
  EXPECT_EQ(sink.head->status, 200);
  EXPECT_EQ(sink.head->headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(sink.head->headers.Get("X-Before"), "1");
  EXPECT_FALSE(sink.head->headers.Has("X-After"));
  EXPECT_EQ(sink.pieces[0].substr(0, 15), "<!DOCTYPE html>");
  for (const auto& p : sink.pieces) EXPECT_GE(p.size(), kStreamPiece);
  a.Write("end");
  written += "end";
  const Result r = a.TakeFinished();
  EXPECT_EQ(r.stream, Result::Stream::kEnded);
  std::string sent;
  for (const auto& p : sink.pieces) sent += p;
  EXPECT_EQ(sent + r.body, written);
}

TEST(Answer, AShortStreamOrOneWithoutServerIsAnAnswerLikeAnyOther) {
  Recorded sink;
  for (StreamSink* s : {static_cast<StreamSink*>(&sink), static_cast<StreamSink*>(nullptr)}) {
    Answer a(std::string(), s);
    a.Stream();
    for (int i = 0; i < (s ? 10 : 100); ++i) a.Write(std::string(1000, 'x'));
    const Result r = a.TakeFinished();
    EXPECT_EQ(r.stream, Result::Stream::kNone);
    EXPECT_EQ(r.body.size(), s ? 10000u : 100000u);
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  }
  EXPECT_FALSE(sink.head);
}

TEST(Answer, AFailureAfterTheFirstPieceBreaksTheStream) {
  struct Case {
    std::string name;
    std::function<void(Answer&)> fail;
    Result::Stream want;
  };
  for (const auto& c : std::vector<Case>{
           {"reset, as the router does", [](Answer& a) { a.Reset(); }, Result::Stream::kBroken},
           {"an error status", [](Answer& a) { WriteError(a, 500, "failed"); }, Result::Stream::kBroken},
           {"the same status again", [](Answer& a) { a.WriteHeader(200); }, Result::Stream::kEnded},
       }) {
    SCOPED_TRACE(c.name);
    Recorded sink;
    Answer a(std::string(), &sink);
    a.Stream();
    a.Write(std::string(kStreamPiece, 'x'));
    ASSERT_EQ(sink.pieces.size(), 1u);
    c.fail(a);
    a.Write("after the failure");
    const Result r = a.TakeFinished();
    EXPECT_EQ(r.stream, c.want);
    EXPECT_EQ(r.body.find("failed"), std::string::npos);
    EXPECT_EQ(r.body.empty(), c.want == Result::Stream::kBroken);
  }
}

TEST(Answer, AFailureBeforeTheFirstPieceIsAnsweredAsUsual) {
  Recorded sink;
  Answer a(std::string(), &sink);
  a.Stream();
  a.Write("half a row");
  a.Reset();
  WriteError(a, 500, "failed");
  const Result r = a.TakeFinished();
  EXPECT_FALSE(sink.head);
  EXPECT_EQ(r.stream, Result::Stream::kNone);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "failed\n");
}

TEST(Answer, AStreamWhoseClientIsGoneDropsWhatComes) {
  Recorded sink;
  sink.gone = true;
  Answer a(std::string(), &sink);
  a.Stream();
  for (int i = 0; i < 100 && !a.Gone(); ++i) a.Write(std::string(kStreamPiece, 'x'));
  EXPECT_TRUE(a.Gone());
  a.Write("more");
  EXPECT_TRUE(sink.pieces.empty());
  EXPECT_EQ(a.Body(), "");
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
