/*
 * Checks what the client receives and what reaches the log when a handler fails. Most cases pass
 * an exception to Handle with an in-memory Answer and compare its status and body, while loggedBy
 * captures stderr to get at the log entry. The remaining ones look at the rendered error pages, at
 * buffers shared between builders, at masked request dumps and at the issue tracker address. That
 * address is state of the whole process, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/log/log.h"
#include "web/errors/errors.h"

namespace vrn::web::errors {
namespace {

using platform::http::Answer;
using platform::http::Request;

// What f logged, without the date and time in front of the entry.
std::string loggedBy(const std::function<void()>& f) {
  // Init runs before the capture starts, so that output of its own would not count as output of f.
  platform::log::Init(false);
  testing::internal::CaptureStderr();
  f();
  std::string out = testing::internal::GetCapturedStderr();
  const auto entry = out.find("Handler error.");
  // Output without a handler error comes back whole: silence compares equal to the empty string,
  // and an unexpected message shows up in the failed comparison.
  return entry == std::string::npos ? out : out.substr(entry);
}

bool isFullPage(const std::string& body) { return body.starts_with("<!DOCTYPE html>"); }
bool isModal(const std::string& body) { return body.starts_with("<div class=\"modal"); }

// Reads the tracker address at each call, as the page does, so the expected text follows a changed
// setting.
std::string genericMessage() {
  return "We are sorry, but we don't have more information for the error that occurred. This is most likely a bug. "
         "If you want please contact us via our <a href='" +
         IssueTrackerAddress() + "'>issue tracker</a>.";
}

TEST(Handle, NoErrorWritesNothing) {
  Answer w;
  const Request r("GET", "/explore");
  // A nullptr converts to std::exception_ptr but not to a std::exception reference, so this
  // reaches the overload that returns early on null.
  EXPECT_EQ(loggedBy([&] { Handle(nullptr, w, r); }), "");
  EXPECT_FALSE(w.StatusWritten());
  EXPECT_EQ(w.Body(), "");
}

TEST(Handle, OtherErrorsGetTheGeneric500PageAndAFiveStepLog) {
  struct Case {
    std::string target;
    std::function<bool(const std::string&)> page;
  };
  // The same exception is answered twice, once as a full page and once, for the fragment query, as
  // a modal.
  for (const auto& [target, page] :
       std::vector<Case>{{"/explore?x=1", isFullPage}, {"/explore?fragment=true", isModal}}) {
    SCOPED_TRACE(target);
    Answer w;
    const Request r("GET", target, {{"Host", "vrn.test"}});
    int line = 0;
    const std::string log = loggedBy([&] {
      // The log must name the line of the Handle call, so that call has to stay on the line
      // directly below this one.
      line = __LINE__ + 1;
      Handle(std::runtime_error("disk full"), w, r);
    });
    EXPECT_EQ(w.Status(), 500);
    EXPECT_TRUE(page(w.Body())) << w.Body();
    EXPECT_NE(w.Body().find("Not yet recognized error!"), std::string::npos);
    EXPECT_NE(w.Body().find(genericMessage()), std::string::npos) << w.Body();
    // The entry keeps the order in which the builder was filled: log, location, cause, request.
    // The request head ends with an empty line of its own, and the last newline ends the log
    // entry.
    EXPECT_EQ(log,
              "Handler error. Status: Internal Server Error\n"
              "An unknown error occurred.\n"
              "    Created at: " __FILE__ ":" +
                  std::to_string(line) +
                  "\n"
                  "    Caused by: disk full\n"
                  "Request was:\n"
                  "GET " +
                  target + " HTTP/1.1\r\nHost: vrn.test\r\n\r\n\n");
  }
}

// A handler that finds a failure of ours itself answers what Handle answers
// any other exception, with its own log.
TEST(Handle, TheFailurePageIsTheGeneric500Page) {
  for (const std::string target : {"/explore", "/explore?fragment=true"}) {
    SCOPED_TRACE(target);
    const Request r("GET", target);
    Answer generic;
    loggedBy([&] { Handle(std::runtime_error("disk full"), generic, r); });
    Answer own;
    // ConstructFailurePage adds no log itself, so the entry holds the one given here, with no
    // location, cause or request.
    const std::string log =
        loggedBy([&] { Handle(ConstructFailurePage(r).WithLog("The row names no test.").Finish(), own, r); });
    EXPECT_EQ(own.Status(), generic.Status());
    EXPECT_EQ(own.Body(), generic.Body());
    EXPECT_EQ(log, "Handler error. Status: Internal Server Error\nThe row names no test.\n");
  }
}

TEST(Handle, CaughtExceptionsAreAnsweredTheSameWay) {
  const Request r("POST", "/a/b/testcases/new");
  Answer plain;
  // The result of loggedBy is dropped here; the call just keeps the entry out of the test output.
  loggedBy([&] {
    try {
      throw std::out_of_range("no row");
    } catch (...) {
      Handle(std::current_exception(), plain, r);
    }
  });
  EXPECT_EQ(plain.Status(), 500);
  EXPECT_TRUE(isFullPage(plain.Body()));

  Answer own;
  const std::string log = loggedBy([&] {
    try {
      // Finish turns the builder into the HandlerError that Handle recognises after the rethrow.
      // The answer must then be 409 and not the generic 500.
      throw ConstructStd(409, "Name taken", "Choose another name.", &r).WithLog("exists").Finish();
    } catch (...) {
      Handle(std::current_exception(), own, r);
    }
  });
  EXPECT_EQ(own.Status(), 409);
  EXPECT_NE(own.Body().find("Choose another name."), std::string::npos);
  EXPECT_EQ(log, "Handler error. Status: Conflict\nexists\n");
}

TEST(Handle, AHandlerErrorIsAnsweredWithItsOwnBodyAndLoggedOnlyWithALog) {
  struct Case {
    HandlerError err;
    std::string wantLog;
  };
  // The 400 has a log and yields one entry; the 401 has none and must stay silent, though its body
  // is still sent.
  for (const auto& [err, wantLog] : std::vector<Case>{
           {Construct(400).WithBody("bad input").WithLog("The client sent nonsense.").Finish(),
            "Handler error. Status: Bad Request\nThe client sent nonsense.\n"},
           {Construct(401).WithBody("Wrong password.").Finish(), ""},
       }) {
    SCOPED_TRACE(err.Body());
    Answer w;
    const Request r("GET", "/");
    EXPECT_EQ(loggedBy([&] { Handle(err, w, r); }), wantLog);
    EXPECT_EQ(w.Status(), err.StatusCode());
    EXPECT_EQ(w.Body(), err.Body());
  }
}

TEST(Respond, SendsTheHeadersOfTheError) {
  const Request r("POST", "/signin");
  // The name is set in lower case and read back as Retry-After, so the lookup must ignore case.
  const auto original = Construct(429).WithHeader("retry-after", "60").WithBody("Wait a minute.");
  const auto copy = original.Copy();
  copy.Copy().WithHeader("Retry-After", "30");  // a copy of its own, which neither of the others sees
  // Both errors are finished after the third builder set 30. If Copy shared the headers, one of
  // them would now answer 30 instead of 60.
  for (const HandlerError& err : {original.Finish(), copy.Finish()}) {
    Answer w;
    Handle(err, w, r);
    const auto out = w.Finished();
    EXPECT_EQ(out.status, 429);
    EXPECT_EQ(out.headers.Get("Retry-After"), "60");
    EXPECT_EQ(out.body, "Wait a minute.");
  }
}

TEST(Respond, ALoggedRequestDumpKeepsTheSecretsOut) {
  // The request carries a secret in a header and another in the form body, next to an identifier
  // that is to stay readable in the dump.
  const Request r("POST", "/signin",
                  {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "User-Session1=alice"}},
                  "inputIdentifier=alice&inputPassword=s3cret");
  Answer w;
  const std::string log = loggedBy([&] {
    ConstructWithStackTrace(401, "Wrong password.").WithBody("Wrong password.").WithRequestDump(r).Respond(w);
  });
  EXPECT_NE(log.find("Cookie: ********\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("inputIdentifier=alice&inputPassword=********"), std::string::npos) << log;
  // Looking for the values themselves also catches a leak in a place other than the masked fields.
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("User-Session1=alice"), std::string::npos) << log;
  EXPECT_EQ(w.Status(), 401);
  EXPECT_EQ(w.Body(), "Wrong password.");
}

TEST(ConstructStd, RendersTheErrorPageForTheRequest) {
  const Request page("GET", "/explore");
  // Here the fragment mark is in the form body and not in the query; it must select the modal all
  // the same.
  const Request fragment("POST", "/explore", {{"Content-Type", "application/x-www-form-urlencoded"}}, "fragment=1");
  struct Case {
    const Request* r;
    std::function<bool(const std::string&)> page;
  };
  for (const auto& [r, want] : std::vector<Case>{{&page, isFullPage}, {&fragment, isModal}, {nullptr, isModal}}) {
    SCOPED_TRACE(r ? r->Body() : "no request");
    const HandlerError err = ConstructStd(418, "<b>Tom & Jerry</b>", "Try <em>again</em>.", r).Finish();
    EXPECT_TRUE(want(err.Body())) << err.Body();
    // The title must arrive escaped, while the em element of the message must arrive unchanged.
    EXPECT_NE(err.Body().find("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"), std::string::npos) << err.Body();
    EXPECT_EQ(err.Body().find("<b>"), std::string::npos);
    EXPECT_NE(err.Body().find("Try <em>again</em>."), std::string::npos);
    EXPECT_NE(err.Body().find("418"), std::string::npos);
    // ConstructStd leaves the log empty, so such an error is not logged unless the caller adds
    // WithLog.
    EXPECT_EQ(err.Error(), "");
  }
}

TEST(IssueTracker, OneAddressForEveryLink) {
  // Kept for the last line of the test, since later tests in the same process would otherwise see
  // the changed address.
  const std::string before = IssueTrackerAddress();
  SetIssueTrackerAddress("https://tracker.test/new");
  EXPECT_EQ(WithIssueTrackerLink("Please contact us via our "),
            "Please contact us via our <a href='https://tracker.test/new'>issue tracker</a>.");
  Answer w;
  const Request r("GET", "/");
  // The page is rendered after the change, so its link must already carry the new address.
  loggedBy([&] { Handle(std::runtime_error("x"), w, r); });
  EXPECT_NE(w.Body().find("<a href='https://tracker.test/new'>issue tracker</a>."), std::string::npos) << w.Body();
  SetIssueTrackerAddress(before);
}

}  // namespace
}  // namespace vrn::web::errors
