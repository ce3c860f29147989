/*
 * Checks the static file handler against files in a temporary folder. Most tests build a request
 * by hand and call the handler directly; the first goes through a router and a running server, so
 * that decoding of the target is covered too. Every test makes its own folder and its own handler,
 * so no table of known files is shared between them. Two tests change files under a live handler,
 * where a stale entry would show up as an old body.
 */
#include "platform/fileserver/fileserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/http/date.h"
#include "platform/http/server.h"
#include "platform/router/router.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::fileserver {
namespace {

namespace fs = std::filesystem;
namespace tu = testutil;

constexpr char kSecret[] = "root:x:0:0:secret";

// A site folder: static files, a secret beside them, and links in and out.
struct Site {
  // Declared before root, whose initializer reads dir.Path(): members are initialized in the order
  // of their declaration.
  tu::TempDir dir;
  fs::path root;
  Site() : root(dir.Path() / "static") {
    dir.Write("secret.txt", kSecret);
    dir.Write("static/app.css", "body{}");
    dir.Write("static/img/logo.png", "\x89PNG\r\n\x1A\n....");
    dir.Write("static/docs/index.html", "<!DOCTYPE html><p>docs");
    // With no dot in the name, TypeByExtension gives none and the type has to come from the
    // content.
    dir.Write("static/noext", "<html><body>");
    // Makes the folder exist without an index.html, the case that must give 404 rather than a
    // listing.
    dir.Write("static/empty/.keep", "");
    fs::create_symlink(dir.Path() / "secret.txt", root / "link-out");
    fs::create_symlink(root / "app.css", root / "link-in.css");
  }
};

TEST(Files, RefusesEveryWayOutOfTheRootOverTheWire) {
  Site site;
  router::Router router;
  // The prefix repeats the route's fixed part, because the handler cuts it from the request's
  // whole path and not from what the wildcard matched.
  router.Get("/static/*", Files(site.root, "/static/"));
  http::Server server(router);
  const int port = server.Start();
  struct Case {
    std::string target;
    int status;
  };
  // "%252e%252e" is decoded once, to the plain name "%2e%2e", which does not exist. The handler
  // itself would answer a NUL with 404, so the 400 shows that the request was refused before
  // reaching it. "/static/" names the root itself, which is allowed but has no index.html.
  for (const auto& c : std::vector<Case>{
           {"/static/app.css", 200},
           {"/static/../secret.txt", 404},
           {"/static/%2e%2e/secret.txt", 404},
           {"/static/%2E%2E/%2e%2e/secret.txt", 404},
           {"/static/%252e%252e/secret.txt", 404},
           {"/static/..%2fsecret.txt", 404},
           {"/static/..%5csecret.txt", 404},
           {"/static/..\\secret.txt", 404},
           {"/static/img/../../secret.txt", 404},
           {"/static/app.css%00.png", 400},
           {"/static/link-out", 404},
           {"/static/", 404},
           {"/static/empty/", 404},
           {"/static/docs/", 200},
       }) {
    SCOPED_TRACE(c.target);
    // The request is written out by hand so that targets such as "/static/../secret.txt" reach the
    // server as they stand.
    const std::string raw =
        tu::RawExchange(port, "GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto a = tu::ParseAnswer(raw);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, c.status);
    // Searches the whole answer, head included, so a leak fails the test even when the status is
    // the expected one.
    EXPECT_EQ(raw.find(kSecret), std::string::npos);
  }
}

// Calls the handler without a server, so target is taken as a path already decoded. Finished()
// reads a sent file into body, which lets callers compare contents directly.
http::Result get(const http::Handler& h, const std::string& target, http::Headers headers = {},
                 const std::string& method = "GET") {
  http::Answer a;
  http::Request r(method, target, std::move(headers));
  h(a, r);
  return a.Finished();
}

TEST(Files, ServesFilesWithTheirTypes) {
  Site site;
  const auto files = Files(site.root, "/static/");
  struct Case {
    std::string target, type, body;
  };
  // "/static/docs" without a final slash gets the folder's index.html at once, with no redirect,
  // and the empty and "." segments in the last target are skipped.
  for (const auto& c : std::vector<Case>{
           {"/static/app.css", "text/css; charset=utf-8", "body{}"},
           {"/static/img/logo.png", "image/png", "\x89PNG\r\n\x1A\n...."},
           {"/static/docs", "text/html; charset=utf-8", "<!DOCTYPE html><p>docs"},
           {"/static/noext", "text/html; charset=utf-8", "<html><body>"},
           {"/static/link-in.css", "text/css; charset=utf-8", "body{}"},
           {"/static//img/./logo.png", "image/png", "\x89PNG\r\n\x1A\n...."},
       }) {
    SCOPED_TRACE(c.target);
    const auto r = get(files, c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.Get("Content-Type"), c.type);
    EXPECT_EQ(r.body, c.body);
    // The list of inline types is empty here, which turns attachments off for every type.
    EXPECT_FALSE(r.headers.Has("Content-Disposition"));
  }
  // The prefix does not match, so this is refused before any file is looked up.
  EXPECT_EQ(get(files, "/other/app.css").status, 404);
  EXPECT_EQ(get(files, "/static/app.css", {}, "POST").status, 405);
  EXPECT_EQ(get(files, "/static/app.css", {}, "HEAD").status, 200);
}

TEST(Files, AnswersAnUnchangedFileWith304) {
  Site site;
  const fs::path css = site.root / "app.css";
  // The first entry is the access time, the second the modification time. The header carries whole
  // seconds, so 22:13:20.5 is sent as 22:13:20; comparing with the fraction would make the file
  // look newer than its own date and never give 304.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 500000000}};  // mtime with a fraction of a second
  ASSERT_EQ(::utimensat(AT_FDCWD, css.c_str(), times, 0), 0);
  const auto files = Files(site.root, "/static/");
  const std::string modified = "Tue, 14 Nov 2023 22:13:20 GMT";
  EXPECT_EQ(get(files, "/static/app.css").headers.Get("Last-Modified"), modified);
  struct Case {
    std::string since;
    int status;
  };
  // The same second or a later one gives 304, one second earlier gives the file, and a date that
  // cannot be parsed is ignored.
  for (const auto& c : std::vector<Case>{
           {modified, 304},
           {"Tue, 14 Nov 2023 22:13:21 GMT", 304},
           {"Tue, 14 Nov 2023 22:13:19 GMT", 200},
           {"not a date", 200},
       }) {
    SCOPED_TRACE(c.since);
    const auto r = get(files, "/static/app.css", {{"If-Modified-Since", c.since}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.status == 304 ? "" : "body{}");
  }
}

TEST(Files, AKnownFileIsServedAsItIsNowOnDisk) {
  Site site;
  const fs::path css = site.root / "app.css";
  // Every file is kept, however new: each change below comes a few ticks of
  // the file system's clock after the file was learnt.
  const auto files = Files(site.root, "/static/", Options{.settle = std::chrono::milliseconds(0)});
  // Puts the file in the table, so that the first change already meets a known entry.
  ASSERT_EQ(get(files, "/static/app.css").body, "body{}");
  struct Case {
    std::string name;
    std::function<void()> change;
    int status;
    std::string body;
  };
  for (const auto& c : std::vector<Case>{
           {"written in place", [&] { site.dir.Write("static/app.css", "p{}"); }, 200, "p{}"},
           {"same size, new time",
            [&] {
              // Six bytes, as many as "body{}", so the size does not give the change away.
              site.dir.Write("static/app.css", "a{}   ");
              const timespec later[2] = {{1800000000, 0}, {1800000000, 0}};
              ::utimensat(AT_FDCWD, css.c_str(), later, 0);
            },
            200, "a{}   "},
           {"same size and times",
            [&] {
              struct stat was {};
              ::stat(css.c_str(), &was);
              // Again six bytes, and the old times are put back below: only the status change time
              // still differs.
              site.dir.Write("static/app.css", "b{a:0}");
              const timespec times[2] = {was.st_atim, was.st_mtim};
              ::utimensat(AT_FDCWD, css.c_str(), times, 0);
            },
            200, "b{a:0}"},
           {"replaced by another file",
            [&] {
              // The rename puts a different inode under the path, while the table still holds the
              // old file open.
              site.dir.Write("static/new.css", "em{}");
              fs::rename(site.root / "new.css", css);
            },
            200, "em{}"},
           {"a link out in its place",
            [&] {
              // The stat in Find follows the link and sees another file; the new lookup then
              // resolves it outside the root and gives 404.
              fs::remove(css);
              fs::create_symlink(site.dir.Path() / "secret.txt", css);
            },
            404, "404 page not found\n"},
           {"removed", [&] { fs::remove(css); }, 404, "404 page not found\n"},
       }) {
    SCOPED_TRACE(c.name);
    // Lets the clock tick on, so that the change gets a status change time different from the
    // learnt one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.change();
    const auto r = get(files, "/static/app.css");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    // Removing comes first because the path may be a link to secret.txt by now, and writing
    // through it would change that file instead.
    fs::remove(css);  // known again for the next case
    site.dir.Write("static/app.css", "body{}");
    ASSERT_EQ(get(files, "/static/app.css").body, "body{}");
  }
}

// A file written twice within a tick of the file system's clock keeps its
// times; one that changed just now is therefore looked up again.
TEST(Files, AFileThatChangedJustNowIsNotKept) {
  Site site;
  const fs::path css = site.root / "app.css";
  // Keeps the default settle of one second, within which all the writes below are meant to fall.
  const auto files = Files(site.root, "/static/");
  // All three bodies are six bytes long, like the "body{}" they replace.
  for (const std::string body : {"a{b:0}", "a{b:1}", "a{b:2}"}) {
    SCOPED_TRACE(body);
    struct stat was {};
    ::stat(css.c_str(), &was);
    site.dir.Write("static/app.css", body);
    // With size, inode and modification time alike, only the status change time could differ, and
    // within one tick it may not. The right body therefore depends on the file not having been
    // kept.
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ::utimensat(AT_FDCWD, css.c_str(), times, 0);
    EXPECT_EQ(get(files, "/static/app.css").body, body);
  }
}

TEST(Files, SendsAFileFromItsDescriptor) {
  Site site;
  const std::string big(1 << 20, 'j');
  site.dir.Write("static/big.js", big);
  const auto files = Files(site.root, "/static/");
  for (int round = 0; round < 2; ++round) {  // learnt, then known
    http::Answer a;
    http::Request r("GET", "/static/big.js");
    files(a, r);
    // TakeFinished hands over the open file itself, where Finished would have read it into body
    // and hidden the difference.
    const http::Result sent = a.TakeFinished();
    ASSERT_TRUE(sent.file);
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.file->ReadAll(), big);
    EXPECT_EQ(sent.headers.Get("Content-Type"), "text/javascript; charset=utf-8");
  }
}

TEST(Files, AddsTheOptionHeadersAndSendsOtherTypesAsAttachments) {
  tu::TempDir dir;
  dir.Write("projects/p/uploads/1_a.png", "\x89PNG\r\n\x1A\n");
  dir.Write("projects/p/uploads/2_page.html", "<script>alert(1)</script>");
  dir.Write("projects/p/uploads/3_pic.svg", "<svg/>");
  dir.Write("projects/p/uploads/4_photo.JPG", "\xFF\xD8\xFF");
  // The list is compared with the type stripped of its parameters. "image/svg+xml" is not in it,
  // so the SVG becomes an attachment, while ".JPG" is lowered to ".jpg" and stays inline.
  const auto files = Files(dir.Path() / "projects", "/data/projects/",
                           Options{.headers = {{"Content-Security-Policy", "sandbox"}},
                                   .inlineTypes = {"image/png", "image/jpeg", "image/gif", "image/webp"}});
  struct Case {
    std::string name;
    bool attachment;
  };
  for (const auto& c :
       std::vector<Case>{{"1_a.png", false}, {"2_page.html", true}, {"3_pic.svg", true}, {"4_photo.JPG", false}}) {
    SCOPED_TRACE(c.name);
    const auto r = get(files, "/data/projects/p/uploads/" + c.name);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.Get("Content-Security-Policy"), "sandbox");
    // Comparing with nullopt demands that the header is absent, not merely empty.
    EXPECT_EQ(r.headers.Get("Content-Disposition"),
              c.attachment ? std::optional<std::string>("attachment") : std::nullopt);
  }
}

}  // namespace
}  // namespace vrn::platform::fileserver
