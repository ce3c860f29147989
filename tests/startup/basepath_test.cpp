// The base path: checked after the settings are read, then the working
// directory; a base path that cannot serve ends start-up with status 1.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vrn::startup {
namespace {

namespace fs = std::filesystem;
using platform::testutil::FreePort;
using BasePath = Vrn;

// The message names both folders even when just one is lacking, so the three cases below that lack
// one or the other share it.
std::string missingFolders(const std::string& path) {
  return fmt::format(
      "The given basepath ({}) doesn't contain the required folders ([templates static]).\n"
      "Please make sure to place the required folders you got when downloading vrn into the basepath or change it "
      "to a different folder using the --basepath=<basepath> arguement.\n",
      path);
}

TEST_F(BasePath, OneThatCannotServeIsExplained) {
  const std::string ini = Write("empty.ini", "");
  const fs::path base = Dir() / "base";
  struct Case {
    std::string name;
    std::function<void()> setUp;
    std::string log;
  };
  // The set-ups capture base by reference and run later, one per round of the loop, not while this
  // list is built.
  for (const auto& c : std::vector<Case>{
           {"missing", [] {},
            fmt::format("Unable to access given basePath '{0}': stat {0}: No such file or directory\n", base.string())},
           {"a file", [&] { Write("base", "x"); },
            fmt::format("Unable to access given basePath '{0}': basepath '{0}' isn't a folder\n", base.string())},
           {"without static", [&] { fs::create_directories(base / "templates"); }, missingFolders(base.string())},
           {"with a file named templates",
            [&] {
              // A plain file of the right name doesn't count as the required folder.
              Write("base/templates", "x");
              fs::create_directories(base / "static");
            },
            missingFolders(base.string())},
           {"with a link to a templates folder",
            [&] {
              // Creating static also creates base, which must exist before a link can be put into
              // it.
              fs::create_directories(base / "static");
              // The link leads to a real templates folder, yet the expected answer is the same
              // refusal: a link isn't accepted in place of the folder.
              fs::create_directory_symlink(Dir() / "templates", base / "templates");
            },
            missingFolders(base.string())},
       }) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing: after "a file", base is a regular file in which no folder
    // could be created. For a link, remove_all deletes the link and leaves the templates folder it
    // points to.
    fs::remove_all(base);
    c.setUp();
    const Finished f = Run({"--config-path=" + ini, "--basepath=" + base.string()});
    EXPECT_EQ(f.status, 1);
    // The whole log is compared, so a "Using ... as base path" line before the refusal would fail
    // the test.
    EXPECT_EQ(f.log, c.log);
  }
}

TEST_F(BasePath, ARelativeOneIsTakenFromTheStartingFolderAndKeptAbsolute) {
  const std::string ini = Write("empty.ini", "");
  const fs::path site = Dir() / "site";
  fs::create_directories(site);
  platform::testutil::CopyBasePath(site);
  int applied = kShippedMigrations;  // the first start migrates the fresh database, later ones find nothing to do
  // Three spellings of one folder, and each must be logged as the same absolute path, without the
  // trailing slash or the "..".
  for (const char* given : {"site", "./site/", "site/../site"}) {
    SCOPED_TRACE(given);
    const int port = FreePort();
    const auto vrn =
        Start({"--config-path=" + ini, fmt::format("--basepath={}", given), fmt::format("-port={}", port)});
    // The database is expected below Dir(), not below site, so all three starts share it and just
    // the first one applies migrations.
    EXPECT_EQ(withoutTimes(vrn->Stderr()),
              fmt::format("Using '{}' as base path.\n{}Listening on :{}\n", site.string(),
                          databaseLines(Dir() / "data", applied), port));
    applied = 0;
  }
}

TEST_F(BasePath, BecomesTheWorkingDirectoryWhereTheTranslationsAreRead) {
  const std::string ini = Write("empty.ini", "");
  const fs::path site = Dir() / "site";
  fs::create_directories(site);
  platform::testutil::CopyBasePath(site);
  // Cut off in the middle of an object, so parsing must fail. It replaces the good copy in site,
  // which makes the failure proof that this folder was read.
  Write("site/static/i18n/de-DE.all.json", "[{\"id\": ");
  // The folder vrn starts in has good translation files; the base path's are read.
  const Finished f = Run({"--config-path=" + ini, "--basepath=site", fmt::format("-port={}", FreePort())});
  EXPECT_EQ(f.status, 1);
  // The expected text stops at the exception's name, so the parser's own wording after it may
  // differ. It also fixes the order: base path, database, then translations.
  EXPECT_NE(f.log.find("Using '" + site.string() + "' as base path.\n" +
                       databaseLines(Dir() / "data", kShippedMigrations) +
                       "de-DE.all.json: [json.exception.parse_error"),
            std::string::npos)
      << f.log;
}

}  // namespace
}  // namespace vrn::startup
