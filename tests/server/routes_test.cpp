// The route table over real HTTP: redirects, files, and the routers' pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"
#include "server.h"

namespace vrn::server {
namespace {

using platform::testutil::ParseAnswer;
using platform::testutil::ReadFile;
using Routes = Server;

TEST_F(Routes, Redirects) {
  struct Case {
    std::string target;
    int status;
    std::string location;
  };
  // A 301 corrects the spelling of a path, adding the last slash or folding a double one, and
  // keeps the query. A 303 leads on to another page. So /explore?tab=2 goes to /explore/?tab=2,
  // while /explore/ itself goes on to /explore/projects.
  for (const auto& [target, status, location] : std::vector<Case>{
           {"/", 303, "/explore"},
           {"/explore/", 303, "/explore/projects"},
           {"/explore?tab=2", 301, "/explore/?tab=2"},
           {"//explore/?tab=2", 301, "/explore/?tab=2"},
           {"/alice/Shop?x=y", 301, "/alice/Shop/?x=y"},
           {"/alice/Shop/", 303, "/alice/Shop/dashboard"},
           {"/alice/Shop/testcases/save", 303, "/alice/Shop/"},
       }) {
    SCOPED_TRACE(target);
    const auto a = Send("GET", target);
    EXPECT_EQ(a.status, status);
    EXPECT_EQ(a.Header("location"), location);
  }
}

TEST_F(Routes, StaticFilesWithTheirTypeAlsoForHead) {
  struct Case {
    std::string target, file, type;
  };
  // The favicon's address differs from its place on disk, so target and file are given apart.
  for (const auto& [target, file, type] : std::vector<Case>{
           {"/static/css/frame.css", "static/css/frame.css", "text/css; charset=utf-8"},
           {"/static/js/session.js", "static/js/session.js", "text/javascript; charset=utf-8"},
           {"/favicon.ico", "static/img/favicons/favicon.ico", "image/x-icon"},
       }) {
    SCOPED_TRACE(target);
    const std::string content = ReadFile(Base() / file);
    const auto get = Send("GET", target);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.Header("content-type"), type);
    EXPECT_EQ(get.body, content);
    const auto head = Send("HEAD", target);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-type"), type);
    // A HEAD has to announce the length that the GET's body has, though it sends no body itself.
    EXPECT_EQ(head.Header("content-length"), std::to_string(content.size()));
    EXPECT_EQ(head.body, "");
  }
}

TEST_F(Routes, FileRoutesNeverLeaveTheirFolder) {
  // The link's own name lies inside static while the file it points to lies outside, so a check of
  // the path's text alone would let /static/db through.
  std::filesystem::create_symlink(Base() / "data" / "vrn.db", Base() / "static" / "db");
  const std::string migration = ReadFile(Base() / "migrations/sqlite3/1_initial.sql");
  struct Case {
    std::string target;
    int status;
  };
  // The same way out is spelled with plain dots, with encoded dots, with encoded slashes (%2f),
  // with backslashes (%5c) and encoded twice. Decoding %252e once gives %2e, and only a second
  // decoding would give a dot, so that case catches a path that is decoded again after it was
  // checked.
  for (const auto& [target, status] : std::vector<Case>{
           {"/static/../migrations/sqlite3/1_initial.sql", 404},
           {"/static/%2e%2e/migrations/sqlite3/1_initial.sql", 404},
           {"/static/%2e%2e%2fmigrations%2fsqlite3%2f1_initial.sql", 404},
           {"/static/%252e%252e%252fmigrations%252fsqlite3%252f1_initial.sql", 404},
           {"/static/..%5cmigrations%5csqlite3%5c1_initial.sql", 404},
           {"/static/css/..%5c..%5c..%5cmigrations/sqlite3/1_initial.sql", 404},
           {"/data/projects/../vrn.db", 404},
           {"/data/projects/%2e%2e/vrn.db", 404},
           {"/data/projects/alice/Shop/../../../vrn.db", 404},
           {"/static/../data/vrn.db", 404},
           {"/static/db", 404},  // a link out of the folder
           // The server refuses a NUL in the path before any route sees it.
           {"/static/css/frame.css%00.png", 400},
           {"/static/%00../migrations/sqlite3/1_initial.sql", 400},
       }) {
    SCOPED_TRACE(target);
    // The request line is written out here, so the dots and percent signs reach the server exactly
    // as listed.
    const std::string raw = SendRaw("GET " + target + " HTTP/1.1");
    const auto a = ParseAnswer(raw);
    ASSERT_TRUE(a) << raw;
    EXPECT_EQ(a->status, status);
    // The status alone wouldn't show a file's content sent along with an error, so the body is
    // searched too. "SQLite format 3" is the text that an SQLite database file begins with.
    EXPECT_EQ(a->body.find("CREATE TABLE"), std::string::npos);
    EXPECT_EQ(a->body.find("SQLite format 3"), std::string::npos);
    EXPECT_NE(a->body, migration);
  }
}

TEST_F(Routes, FoldersAreNeverListed) {
  // Only the docs folder gets an index.html here, and a folder's address is answered with that
  // file. The folders asked for next answer 404, with or without the last slash, instead of a list
  // of their files.
  Write("static/docs/index.html", "<p>the docs</p>");
  EXPECT_EQ(Send("GET", "/static/css/").status, 404);
  EXPECT_EQ(Send("GET", "/static/img").status, 404);
  EXPECT_EQ(Send("GET", "/static/").status, 404);
  const auto docs = Send("GET", "/static/docs/");
  EXPECT_EQ(docs.status, 200);
  EXPECT_EQ(docs.body, "<p>the docs</p>");
}

TEST_F(Routes, PathsAndMethodsWithoutRouteGetTheRoutersPages) {
  struct Case {
    std::string method, target;
    int status;
    std::string title;
  };
  // A path that no route knows is a 404; a path that is known, but not for this method, is a 405,
  // and that holds for OPTIONS as well. The titles are compared as they stand in the HTML, hence
  // &#39; for the apostrophe.
  for (const auto& [method, target, status, title] : std::vector<Case>{
           {"GET", "/no/such/route/at/all", 404, "The page you requested doesn&#39;t exist."},
           {"GET", "/alice/Shop/no/such/page", 404, "The page you requested doesn&#39;t exist."},
           {"GET", "/signin", 405, "Method not allowed."},
           {"POST", "/explore/", 405, "Method not allowed."},
           {"OPTIONS", "/explore/", 405, "Method not allowed."},
       }) {
    // /explore/ is asked for with two methods, so the path alone wouldn't tell which case failed.
    SCOPED_TRACE(method + " " + target);
    const auto a = Send(method, target);
    EXPECT_EQ(a.status, status);
    EXPECT_EQ(PageTitle(a.body), title);
  }
}

}  // namespace
}  // namespace vrn::server
