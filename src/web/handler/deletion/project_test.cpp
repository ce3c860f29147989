// Deleting a project, its roles and its members through the real route
// table over a real database.

#include "web/handler/deletion/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"
#include "web/handlertest/access/access.h"

namespace vrn::web::handler::deletion {
namespace {

namespace fs = std::filesystem;
namespace project = domain::project;
using handlertest::access::AccessSite;
using handlertest::access::pathOf;
using platform::http::Result;

// The project files lie below the working directory.
class ProjectDeletes : public testing::Test {
 protected:
  ProjectDeletes() : previous_(fs::current_path()) { fs::current_path(base_.Path()); }
  ~ProjectDeletes() override { fs::current_path(previous_); }

  void write(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "content";
  }

  platform::testutil::TempDir base_;
  fs::path previous_;
  AccessSite site_;
};

// The project goes with its image and its uploads; another project's files
// stay, and what a deletion that fails would have taken stays too.
TEST_F(ProjectDeletes, AProjectGoesWithItsFiles) {
  const auto shop = site_.addProject("Shop");
  const auto blog = site_.addProject("Blog");
  write("data/projects/olivia/Shop/projectimage/image.png");
  write("data/projects/olivia/Shop/uploads/1_run.txt");
  write("data/projects/olivia/Blog/uploads/1_run.txt");
  const std::string upload = "/data/projects/olivia/Shop/uploads/1_run.txt";
  ASSERT_EQ(site_.call("olivia", "GET", upload).status, 200);

  const Result r = site_.call("olivia", "DELETE", pathOf(shop) + "/settings/project");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(site_.stored(shop));
  EXPECT_FALSE(fs::exists("data/projects/olivia/Shop"));
  EXPECT_TRUE(fs::exists("data/projects/olivia/Blog/uploads/1_run.txt"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator("data/projects/olivia")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Blog"});

  // A project made anew under the name finds none of the old files.
  site_.addProject("Shop");
  EXPECT_EQ(site_.call("olivia", "GET", upload).status, 404);
  EXPECT_TRUE(site_.stored(blog));
}

// The owner deletes only while his role holds DeleteProject.
TEST_F(ProjectDeletes, TheOwnerNeedsDeleteProject) {
  const auto shop = site_.addProject("Shop");
  write("data/projects/olivia/Shop/uploads/1_run.txt");
  // Column 13 is DeleteProject.
  const std::string withoutDelete = handlertest::access::matrixBody("Owner", handlertest::access::allBut({13}));
  ASSERT_EQ(site_.json("olivia", "PUT", pathOf(shop) + "/settings/permission/roles", withoutDelete).status, 200);
  const Result r = site_.call("olivia", "DELETE", pathOf(shop) + "/settings/project");
  EXPECT_EQ(r.status, 403) << r.body;
  EXPECT_TRUE(site_.stored(shop));
  EXPECT_TRUE(fs::exists("data/projects/olivia/Shop/uploads/1_run.txt"));
}

// A role that no member holds goes; one held stays with a 409; one the
// project lacks changes nothing; a body that is not one JSON string is
// refused.
TEST_F(ProjectDeletes, Roles) {
  const auto shop = site_.addProject("Shop");
  struct Case {
    std::string what, body;
    int status;
    bool gone;  // whether Spare is gone after
    std::string type = "application/json";
  };
  for (const auto& c : std::vector<Case>{
           {"a role held by a member", R"("Tester")", 409, false},
           {"a role the project lacks", R"("Boss")", 200, false},
           {"a bare name", "Spare", 400, false},
           {"a list of names", R"(["Spare"])", 400, false},
           {"null", "null", 400, false},
           {"a form", R"("Spare")", 415, false, "application/x-www-form-urlencoded"},
           {"a role no member holds", R"("Spare")", 200, true},
       }) {
    SCOPED_TRACE(c.what);
    const std::string before = site_.snapshot(shop);
    const Result r = site_.call("sam", "DELETE", pathOf(shop) + "/settings/permission/roles/delete", c.type, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 400) {
      EXPECT_EQ(handlertest::PageTitle(r), "Couldn&#39;t delete role.");
    }
    EXPECT_EQ(site_.stored(shop)->Roles().contains(project::RoleName("Spare")), !c.gone);
    if (!c.gone) {
      EXPECT_EQ(site_.snapshot(shop), before);
    }
  }
}

// Members named by the list are removed, all at once; a list with a name
// that is no user, the owner, or a field that does not read, removes no
// one. A user who is no member is passed over.
TEST_F(ProjectDeletes, Members) {
  const auto shop = site_.addProject("Shop");
  const Result r = site_.form("mia", "DELETE", pathOf(shop) + "/members/remove",
                              "members=%5B%22theo%22%2C%22nora%22%2C%22pete%22%5D");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(site_.roleOf(shop, "theo"), "");
  EXPECT_EQ(site_.roleOf(shop, "pete"), "");
  EXPECT_EQ(site_.roleOf(shop, "mia"), "Manager");
  EXPECT_EQ(site_.form("mia", "DELETE", pathOf(shop) + "/members/remove", "members=%5B%5D").status, 200);

  const auto send = [&](const std::string& body) {
    return site_.form("mia", "DELETE", pathOf(shop) + "/members/remove", body);
  };
  site_.expectRefusals(
      shop,
      {
          {"a user who does not exist", "members=%5B%22emma%22%2C%22zoe%22%5D", 400, "failed membership"},
          {"the owner, second", "members=%5B%22emma%22%2C%22olivia%22%5D", 400, "remove owner"},
          {"an empty field", "members=", 400, "failed membership"},
          {"no field", "", 400, "failed membership"},
          {"a bare name", "members=emma", 400, "failed membership"},
          {"a list of numbers", "members=%5B1%5D", 400, "failed membership"},
      },
      send);
}

}  // namespace
}  // namespace vrn::web::handler::deletion
