/*
 * Runs checkBasePath on real folders made in a temporary directory and compares the text of what
 * it throws. The first test varies what the base folder holds; the second passes paths that cannot
 * serve as a folder at all. Both also tell requiredFolderError from a plain Error, as callers can
 * react to the two types differently.
 */
#include "config/basepath.h"

#include "platform/testutil/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vrn::config {
namespace {

namespace fs = std::filesystem;
using platform::testutil::TempDir;

TEST(CheckBasePath, WantsAFolderHoldingTheFoldersTemplatesAndStatic) {
  // The text lists both needed folders whichever one is absent, so a single string serves all the
  // refused cases; it has to change along with neededFolders.
  const std::string missing = "basepath doesn't contain required folders [templates static]";
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> setUp;  // on the folder that becomes the base path
    std::string error;                           // "" when accepted
    bool requiredFolders = false;
  };
  for (const auto& c : std::vector<Case>{
           {"both folders",
            [](const fs::path& p) {
              fs::create_directories(p / "templates");
              fs::create_directories(p / "static");
            },
            ""},
           {"both folders and more",
            [](const fs::path& p) {
              for (const char* d : {"templates", "static", "migrations", "data"}) fs::create_directories(p / d);
            },
            ""},
           {"no static", [](const fs::path& p) { fs::create_directories(p / "templates"); }, missing, true},
           {"no templates", [](const fs::path& p) { fs::create_directories(p / "static"); }, missing, true},
           {"empty", [](const fs::path&) {}, missing, true},
           {"a file named templates",
            [](const fs::path& p) {
              fs::create_directories(p / "static");
              // The temporary stream closes at the end of the statement, so the file exists before
              // the check runs. Its name matches, but it is no folder.
              std::ofstream(p / "templates") << "x";
            },
            missing, true},
           {"a link to a templates folder",
            [](const fs::path& p) {
              fs::create_directories(p / "static");
              fs::create_directories(p / "real");
              // The target is a real folder, so a check that followed links would accept this
              // case.
              fs::create_directory_symlink(p / "real", p / "templates");
            },
            missing, true},
           {"names differ in case",
            [](const fs::path& p) {
              fs::create_directories(p / "Templates");
              fs::create_directories(p / "static");
            },
            missing, true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path base = dir.Path() / "base";
    fs::create_directories(base);
    c.setUp(base);
    std::string got;
    bool requiredFolders = false;
    // requiredFolderError derives from Error, so its handler has to come first; otherwise the flag
    // would stay false. When nothing is thrown, got stays empty and matches an accepted case.
    try {
      checkBasePath(base.string());
    } catch (const requiredFolderError& e) {
      got = e.what();
      requiredFolders = true;
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error);
    EXPECT_EQ(requiredFolders, c.requiredFolders);
  }
}

TEST(CheckBasePath, ExplainsWhyAPathIsNoBasePath) {
  TempDir dir;
  const std::string missing = (dir.Path() / "missing").string();
  const std::string file = dir.Write("file", "x").string();
  for (const auto& [path, want] : std::vector<std::pair<std::string, std::string>>{
           {missing, "stat " + missing + ": No such file or directory"},
           {file, "basepath '" + file + "' isn't a folder"},
           {"", "stat : No such file or directory"},
       }) {
    SCOPED_TRACE(path);
    try {
      checkBasePath(path);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // loop, so the remaining paths are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const requiredFolderError&) {
      ADD_FAILURE() << "taken for missing folders";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), want);
    }
  }
}

}  // namespace
}  // namespace vrn::config
