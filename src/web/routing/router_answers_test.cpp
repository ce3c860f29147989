/*
 * Checks the routers' own answers by calling handlers in process and comparing status, headers,
 * page and log text with tables of cases. Redirects and the 404 and 405 pages are called directly,
 * while panic is reached through a small router whose one route throws, so that the router catches
 * the failure and passes it on. The first test covers failure::KindOf alone, because panic uses it
 * to tell a failure with an answer of its own from one that is logged as a recovered panic.
 */
#include "web/routing/router_answers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#include "platform/abort/abort.h"
#include "store/errors.h"
#include "store/storeuploads/storeuploads.h"
#include "web/errors/errors.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

// A full disk is no bug of ours: the router answers it as the client's 507.
TEST(FailureKinds, TellAFullDiskFromOtherFailures) {
  // Shared by three cases: thrown alone, as the only part of a combined error, and beside a
  // constraint error, where it no longer decides the kind.
  const auto full = std::make_exception_ptr(SQLite::Exception("database or disk is full", SQLITE_FULL));
  struct Case {
    std::string what;
    std::exception_ptr failure;
    bool want;
  };
  // The type and code decide, not the wording: a runtime_error that says "disk full" is not out of
  // space, while ENOSPC and EDQUOT both are.
  for (const auto& c : std::vector<Case>{
           {"the database", full, true},
           {"a rolled-back write", std::make_exception_ptr(store::CombinedError({full})), true},
           {"an upload", std::make_exception_ptr(store::storeuploads::OutOfSpaceError("write x: no space")), true},
           {"a file system call", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())), true},
           {"a used-up quota", std::make_exception_ptr(std::system_error(EDQUOT, std::generic_category())), true},
           {"a busy database", std::make_exception_ptr(SQLite::Exception("database is locked", SQLITE_BUSY)), false},
           {"a rolled-back write that was refused",
            std::make_exception_ptr(store::CombinedError({std::make_exception_ptr(SQLite::Exception("constraint", SQLITE_CONSTRAINT)), full})),
            false},
           {"a denied upload", std::make_exception_ptr(store::storeuploads::Error("open x: permission denied")), false},
           {"a denied call", std::make_exception_ptr(std::system_error(EACCES, std::generic_category())), false},
           {"any other error", std::make_exception_ptr(std::runtime_error("disk full")), false},
       }) {
    SCOPED_TRACE(c.what);
    // A false case says only that the kind is not OutOfSpace; it may be any other kind, not just
    // Internal.
    EXPECT_EQ(failure::KindOf(c.failure) == failure::Kind::OutOfSpace, c.want);
  }
}

TEST(Redirect, RelativeTargetsFollowThePathEscapedAnew) {
  struct Case {
    std::string path, target, location;
  };
  // The directory is escaped first and the target resolved against it. For "/a/b/testcases/save"
  // and "../", "/a/b/testcases/../" becomes "/a/b/". A raw backslash and "%5C" decode to the same
  // path, so both come out as "%5C". Empty segments are dropped, which leaves one leading slash
  // where the path had two or more.
  for (const auto& [path, target, location] : std::vector<Case>{
           {"/explore/", "projects", "/explore/projects"},
           {"/a/b/testcases/save", "../", "/a/b/"},
           {"/a/b/", "dashboard", "/a/b/dashboard"},
           {"/a%20b/c?x=1", "d", "/a%20b/d"},
           {"/a/b/", "/explore", "/explore"},
           // A browser reads "/\host" and "//host" as another site.
           {"/\\evil.example/x/", "dashboard", "/%5Cevil.example/x/dashboard"},
           {"/%5Cevil.example/x/", "dashboard", "/%5Cevil.example/x/dashboard"},
           {"//evil.example/x/", "dashboard", "/evil.example/x/dashboard"},
           {"/%2F%2Fevil.example/", "../x", "/x"},
       }) {
    SCOPED_TRACE(path + " -> " + target);
    const auto a = handlertest::Call(defaultRedirect(target), "GET", path);
    EXPECT_EQ(a.status, 303);
    EXPECT_EQ(a.headers.Get("Location"), location);
  }
  // The loop goes through defaultRedirect and so sees only 303; this shows that redirect passes on
  // the status it is given.
  EXPECT_EQ(handlertest::Call(redirect("x", 307), "GET", "/a/").status, 307);
}

TEST(RouterPages, NotFoundAndMethodNotAllowed) {
  const auto link = errors::IssueTrackerLink();
  struct Case {
    platform::http::Handler answer;
    int status;
    std::string title, message;
  };
  // Titles and messages are compared as they stand in the HTML, hence "&#39;" for the apostrophe.
  // The link and the full stop after it are not in the text that the handlers pass, so they are
  // added here.
  const std::vector<Case> pages{
      {notFound, 404, "The page you requested doesn&#39;t exist.",
       "We are sorry, but we were unable to resolve the page you requested. If you believe this is a bug please "
       "contact us via our " +
           link + "."},
      {[](auto& w, auto& r) { methodNotAllowed(w, r, {"GET", "POST"}); }, 405, "Method not allowed.",
       "It seems the request you send used an unsupported method. If you believe this is a bug please contact us "
       "via our " +
           link + "."},
  };
  for (const auto& c : pages) {
    for (const bool modal : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", c.status, modal ? "fragment" : "page"));
      const auto a = handlertest::Call(c.answer, "GET", modal ? "/x?fragment=true" : "/x");
      EXPECT_EQ(a.status, c.status);
      // Holds for the 405 too, although its handler is given GET and POST as the allowed methods.
      EXPECT_FALSE(a.headers.Has("Allow"));
      const auto page = handlertest::ReadErrorPage(a.body);
      // Must stop the test when no page was read, since the lines below dereference it.
      ASSERT_TRUE(page);
      EXPECT_EQ(page->modal, modal);
      EXPECT_EQ(page->title, c.title);
      EXPECT_EQ(page->message, c.message);
    }
  }
}

// A router whose only route fails as given, answering failures with panic.
platform::router::Router failingAt(const std::string& path, std::function<void()> fail) {
  platform::router::Router r;
  r.SetFailure(panic);
  // The lambda keeps its own copy of fail, because the router is returned and runs it after the
  // parameter is gone.
  r.Get(path, [fail](platform::http::Answer&, platform::http::Request&) { fail(); });
  return r;
}

TEST(Panic, ErrorsGoToHandleEverythingElseToTheUnexpectedErrorPage) {
  struct Case {
    std::string name;
    std::function<void()> fail;
    int status;
    std::string title;  // "" for the handler error's own body
    std::string logged;
    bool panic;  // logged as a recovered panic, with the stack
  };
  const std::string unexpected = "An unexpected error occurred.";
  for (const auto& c : std::vector<Case>{
           {"abort", [] { platform::abort::Throw("template missing"); }, 500, unexpected,
            "Recovered from panic with following content:\ntemplate missing", true},
           {"not an exception", [] { throw 42; }, 500, unexpected, "Recovered from panic with following content:",
            true},
           {"other error", [] { throw std::runtime_error("disk full"); }, 500, "Not yet recognized error!",
            "Recovered from panic with following error:", true},
           // A thrown handler error is the handler's own answer, logged as Respond logs it.
           {"handler error",
            [] { throw errors::Construct(418).WithBody("short and stout").WithLog("No coffee here.").Finish(); }, 418,
            "", "Handler error. Status: I'm a teapot\nNo coffee here.\n", false},
           {"handler error without a log", [] { throw errors::Construct(418).WithBody("short and stout").Finish(); },
            418, "", "", false},
       }) {
    SCOPED_TRACE(c.name);
    platform::http::Result a;
    // StderrOf returns only the captured text, so the answer leaves the lambda through a.
    const std::string err =
        handlertest::StderrOf([&] { a = handlertest::Call(failingAt("/a/b", c.fail), "GET", "/a/b"); });
    EXPECT_EQ(a.status, c.status);
    if (c.title.empty()) {
      EXPECT_EQ(a.body, "short and stout");
    } else {
      EXPECT_EQ(handlertest::PageTitle(a), c.title);
    }
    if (c.panic) {
      EXPECT_NE(err.find(c.logged), std::string::npos) << err;
      // The stack of the failure, with this test's frames in it.
      EXPECT_NE(err.find("Router::operator()"), std::string::npos) << err;
    } else {
      // Compares from the entry to the end of the output, so a stack written after it would fail
      // the case. Without an entry the result is "", which is what the case without a log expects.
      const auto entry = err.find("Handler error.");
      EXPECT_EQ(entry == std::string::npos ? "" : err.substr(entry), c.logged) << err;
      // The comparison above ignores what comes before the entry, so these two search the whole
      // output.
      EXPECT_EQ(err.find("Recovered from panic"), std::string::npos) << err;
      EXPECT_EQ(err.find("Router::operator()"), std::string::npos) << err;
    }
  }

  platform::http::Result a;
  handlertest::StderrOf(
      [&] { a = handlertest::Call(failingAt("/", [] { platform::abort::Throw("x"); }), "GET", "/"); });
  // The match is exact, down to the two spaces after "want", so this text and the one in panic
  // have to change together.
  EXPECT_EQ(handlertest::ReadErrorPage(a.body)->message,
            "It seems your request couldn't be handled correctly. This is most likely a bug. If you want  please "
            "contact us via our " +
                errors::IssueTrackerLink() + ".");
}

}  // namespace
}  // namespace vrn::web::routing
