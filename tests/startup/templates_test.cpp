// The templates of the frame are checked before vrn serves: without them
// every page and every error answer would fail.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::startup {
namespace {

namespace fs = std::filesystem;
using platform::testutil::FreePort;
using FrameTemplates = Vrn;

// Each case damages one template, runs vrn to its end and puts the file back, so no case sees the
// damage of another. A template may be gone, fail to parse, parse but fail when executed, or lack
// the definition looked up by name.
TEST_F(FrameTemplates, AMissingOrBrokenOneEndsStartUp) {
  struct Case {
    std::string file;                    // below templates/
    std::optional<std::string> content;  // none: the file is removed
    std::string says;
  };
  for (const auto& [file, content, says] : std::vector<Case>{
           {"error.tmpl", std::nullopt, "error.tmpl: No such file or directory"},
           {"modal/error.tmpl", "<p>{{if .Title}}</p>", "modal/error.tmpl"},
           {"error.tmpl", "<p>{{.Title.Missing.Field}}</p>", "Couldn't execute error template"},
           {"static/navbar.tmpl", std::nullopt, "static/navbar.tmpl: No such file or directory"},
           {"explore/menu-explore.tmpl", "{{end}}", "explore/menu-explore.tmpl"},
           {"static/header-print.tmpl", "{{define \"elsewhere\"}}{{end}}", "define no template \"header-print\""},
       }) {
    SCOPED_TRACE(file);
    const fs::path path = Dir() / "templates" / file;
    // Read before the damage, because the end of the loop writes this text back, which also
    // recreates a removed file.
    const std::string original = platform::testutil::ReadFile(path);
    if (content) {
      Write("templates/" + file, *content);
    } else {
      fs::remove(path);
    }
    const Finished f = Run({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", FreePort())});
    EXPECT_EQ(f.status, 1);
    // The database lines precede the complaint, so the migrations have already run when the
    // templates are checked.
    const std::string head = fmt::format("Using '{}' as base path.\n{}The templates of the frame cannot be used: ",
                                         Dir().string(), databaseLines(Dir() / "data", kShippedMigrations));
    EXPECT_TRUE(f.log.starts_with(head)) << f.log;
    EXPECT_NE(f.log.find(says), std::string::npos) << f.log;
    EXPECT_EQ(f.log.find("Listening on"), std::string::npos) << f.log;
    Write("templates/" + file, original);
    // If the database stayed, the next case would log 0 applied migrations instead of 15 and its
    // head would not match.
    fs::remove_all(Dir() / "data");
  }
}

}  // namespace
}  // namespace vrn::startup
