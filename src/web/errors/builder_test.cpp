/*
 * Pins down how a builder and the errors made from it behave: which buffers they share, how the
 * log text is laid out, when a step aborts and which position a stack trace names. Log texts are
 * compared whole, save at depth 0, so a changed indent or line break fails here. The position
 * tests take their expected values from __LINE__ and therefore depend on how this source is laid
 * out.
 */
#include <gtest/gtest.h>

#include "platform/testutil/testutil.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/abort/abort.h"
#include "web/errors/errors.h"

namespace vrn::web::errors {
namespace {

std::string abortOf(const std::function<void()>& f) { return platform::testutil::AbortMessageOf(f); }

// Matches only while __FILE__ spells the path as the std::source_location of the tested call does.
std::string at(int line) { return std::string("    Created at: ") + __FILE__ + ":" + std::to_string(line); }

TEST(Builder, SharesItsBuffersWithFinishedErrorsUntilCopy) {
  auto builder = Construct(400).WithLog("first");
  const HandlerError finished = builder.Finish();
  // The returned builders can be dropped, as each step has already changed the shared buffers;
  // finished, though made earlier, shows the new text too.
  builder.WithLog("second").WithBody("<p>");
  builder.Write("x");
  builder.WriteToBody([](std::string& body) { body += "</p>"; });
  EXPECT_EQ(finished.Error(), "first\nsecond");
  EXPECT_EQ(finished.Body(), "<p>x</p>");

  auto copy = builder.Copy();
  copy.WithLog("only in the copy").WithBody("!");
  // From Copy on, the two sides grow apart: this line reaches finished, which still shares the
  // original's buffers, but not the copy.
  builder.WithLog("only in the original");
  EXPECT_EQ(copy.Finish().Error(), "first\nsecond\nonly in the copy");
  EXPECT_EQ(copy.Finish().Body(), "<p>x</p>!");
  EXPECT_EQ(finished.Error(), "first\nsecond\nonly in the original");
  EXPECT_EQ(finished.Body(), "<p>x</p>");
  EXPECT_EQ(copy.Finish().StatusCode(), 400);
}

TEST(Builder, LogIsOneLinePerStep) {
  EXPECT_EQ(Construct(500).WithLog("first").WithLog("second").WithLog("third").Finish().Error(),
            "first\nsecond\nthird");
}

TEST(Builder, WithCauseAppendsTheErrorsText) {
  auto builder = Construct(500).WithLog("Couldn't save.");
  // A null pointer selects the std::exception_ptr overload and adds no line.
  builder.WithCause(nullptr);
  EXPECT_EQ(builder.Finish().Error(), "Couldn't save.");
  builder.WithCause(std::runtime_error("disk full"));
  builder.WithCause(std::make_exception_ptr(std::out_of_range("no row")));
  EXPECT_EQ(builder.Finish().Error(), "Couldn't save.\n    Caused by: disk full\n    Caused by: no row");
}

TEST(Builder, CauseAndStackTraceNeedALog) {
  struct Case {
    std::function<void()> step;
    std::string want;
  };
  // A null cause aborts too, so the log is checked before the cause. The last case shows that the
  // text counts and not the call: WithLog("") leaves the log empty.
  for (const auto& [step, want] : std::vector<Case>{
           {[] { Construct(500).WithCause(nullptr); }, "WithCause can't be called before calling WithLog!"},
           {[] { Construct(500).WithCause(std::runtime_error("x")); },
            "WithCause can't be called before calling WithLog!"},
           {[] { Construct(500).WithStackTrace(1); }, "WithStackTrace can't be called before calling WithLog!"},
           {[] { Construct(500).WithLog("").WithStackTrace(1); },
            "WithStackTrace can't be called before calling WithLog!"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(abortOf(step), want);
  }
}

// An error-building function as handlers write them.
HandlerErrorConstructor notFound(std::source_location loc = std::source_location::current()) {
  // The default argument is evaluated where notFound is called, so depth 2 names the caller's line
  // and not this one.
  return Construct(404).WithLog("No such case.").WithStackTrace(2, loc);
}

TEST(Builder, StackTraceNamesThePositionOfItsDepth) {
  // Has to stand directly above the statement it measures, which has to stay on one line; the same
  // holds for callerLine and shortcutLine.
  const int line = __LINE__ + 1;
  const auto here = Construct(500).WithLog("x").WithStackTrace(1).Finish();
  EXPECT_EQ(here.Error(), "x\n" + at(line));

  const int callerLine = __LINE__ + 1;
  const auto caller = notFound().Finish();
  EXPECT_EQ(caller.Error(), "No such case.\n" + at(callerLine));

  const int shortcutLine = __LINE__ + 1;
  const auto shortcut = ConstructWithStackTrace(401, "Wrong password.").Finish();
  EXPECT_EQ(shortcut.Error(), "Wrong password.\n" + at(shortcutLine));
  EXPECT_EQ(shortcut.Body(), "");

  // Depth 0 lies in the builder's own source, so only the file name is checked and edits there
  // don't break the test.
  const std::string inside = Construct(500).WithLog("x").WithStackTrace(0).Finish().Error();
  EXPECT_NE(inside.find("handler_error.cpp:"), std::string::npos) << inside;

  // No position is known that far up.
  EXPECT_EQ(Construct(500).WithLog("x").WithStackTrace(2).Finish().Error(), "x");
  EXPECT_EQ(Construct(500).WithLog("x").WithStackTrace(3).Finish().Error(), "x");
}

TEST(HandlerError, IsAnExceptionWhoseTextIsTheLog) {
  try {
    throw Construct(403).WithLog("No right to edit.").Finish();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No right to edit.");
    // The static type is std::exception here; the cast shows that the thrown object is still a
    // whole HandlerError with its status.
    const auto* handlerError = dynamic_cast<const HandlerError*>(&e);
    ASSERT_NE(handlerError, nullptr);
    EXPECT_EQ(handlerError->StatusCode(), 403);
  }
}

TEST(HandlerError, StringNamesTheStatusAndTheLog) {
  EXPECT_EQ(Construct(404).WithLog("a").WithLog("b").Finish().String(), "Handler error. Status: Not Found\na\nb");
  // 299 has no reason phrase: the place after "Status: " stays empty and the log still starts on
  // its own line.
  EXPECT_EQ(Construct(299).WithLog("odd").Finish().String(), "Handler error. Status: \nodd");
}

}  // namespace
}  // namespace vrn::web::errors
