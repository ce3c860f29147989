// The writes of the project settings, of the role matrix and of a member's
// role through the real route table over a real database.

#include "web/handler/update/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"
#include "web/handler/access.h"
#include "web/handlertest/access/access.h"

namespace vrn::web::handler::update {
namespace {

namespace fs = std::filesystem;
namespace project = domain::project;
using handlertest::access::AccessSite;
using handlertest::access::pathOf;
using platform::http::Result;

// The PNG signature and a few bytes more, in Base64.
constexpr char kPNG[] = "iVBORw0KGgpyZXN0";

// The image files are written below the working directory.
class ProjectWrites : public testing::Test {
 protected:
  ProjectWrites() : previous_(fs::current_path()) { fs::current_path(base_.Path()); }
  ~ProjectWrites() override { fs::current_path(previous_); }

  Result settings(const std::string& body) {
    return site_.form("olivia", "POST", pathOf(shop_) + "/settings/project", body);
  }
  Result roles(const std::string& body, const std::string& type = "application/json") {
    return site_.call("olivia", "PUT", pathOf(shop_) + "/settings/permission/roles", type, body);
  }
  project::Project stored() { return *site_.stored(shop_); }

  platform::testutil::TempDir base_;
  fs::path previous_;
  AccessSite site_;
  const domain::id::ProjectID shop_ = site_.addProject("Web.Shop");
};

using handlertest::access::matrixRow;

// The description is taken as sent, the visibility parsed, a data URL of an
// image stored as the project's image, and any other logo text keeps it.
// The answer names the project; nothing else of it changes.
TEST_F(ProjectWrites, SettingsTakeDescriptionVisibilityAndImage) {
  const project::Project before = stored();
  Result r = settings("inputProjectDesc=%20New%20text%20&optionsProjectVisibility=internal&inputProjectLogo=keep");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.headers.Get("newName").value_or(""), "Web.Shop");
  project::Project after = stored();
  EXPECT_EQ(after.Description, " New text ");
  EXPECT_EQ(after.Visibility, domain::visibility::Internal);
  EXPECT_EQ(after.Image, "static/img/placeholder.svg");
  EXPECT_EQ(after.Token, before.Token);
  EXPECT_EQ(after.Labels(), before.Labels());
  EXPECT_EQ(after.Roles(), before.Roles());
  EXPECT_EQ(after.UserMembers().size(), before.UserMembers().size());

  r = settings(
      std::string(
          "inputProjectDesc=&optionsProjectVisibility=private&inputProjectLogo=data%3Aimage%2Fpng%3Bbase64%2C") +
      kPNG);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string image = "data/projects/olivia/Web-Shop/projectimage/image.png";
  EXPECT_EQ(stored().Image, image);
  EXPECT_EQ(stored().Description, "");
  EXPECT_TRUE(fs::is_regular_file(image));

  ASSERT_EQ(settings("inputProjectDesc=x&optionsProjectVisibility=public").status, 200);
  EXPECT_EQ(stored().Image, image);
}

// A visibility that is not exactly one of the three, and a data URL that is
// no image of an accepted type, are refused before anything is stored or
// written.
TEST_F(ProjectWrites, SettingsRefusals) {
  struct Case {
    std::string what, body;
    std::string title;
  };
  for (const auto& c : std::vector<Case>{
           {"no visibility", "inputProjectDesc=Gone", "Invalid visibility"},
           {"an empty visibility", "inputProjectDesc=Gone&optionsProjectVisibility=", "Invalid visibility"},
           {"a visibility in capitals", "inputProjectDesc=Gone&optionsProjectVisibility=Public", "Invalid visibility"},
           {"a visibility as its number", "inputProjectDesc=Gone&optionsProjectVisibility=1", "Invalid visibility"},
           {"an image that is no Base64",
            "inputProjectDesc=Gone&optionsProjectVisibility=public&inputProjectLogo=data%3Aimage%2Fpng%3Bbase64%2Cno%"
            "21",
            "Couldn&#39;t update project."},
           {"a page sent as an image",
            "inputProjectDesc=Gone&optionsProjectVisibility=public&inputProjectLogo=data%3Aimage%2Fhtml%3Bbase64%2CPGI%"
            "2B",
            "Couldn&#39;t update project."},
           {"a type that does not match the content",
            std::string("inputProjectDesc=Gone&optionsProjectVisibility=public&inputProjectLogo=data%3Aimage%2Fgif%"
                        "3Bbase64%2C") +
                kPNG,
            "Couldn&#39;t update project."},
       }) {
    SCOPED_TRACE(c.what);
    site_.expectRefused(shop_, 400, c.title, [&] { return settings(c.body); });
    EXPECT_FALSE(fs::exists("data"));
  }
}

// Column i of a row sets the flag of column i of kRoleMatrixColumns, for a
// role the project has and for a new one alike, and nothing else.
TEST_F(ProjectWrites, MatrixColumnsInTheirOrder) {
  EXPECT_EQ(kRoleMatrixColumns[0].flag, &project::Permissions::Execute);
  EXPECT_EQ(kRoleMatrixColumns[4].flag, &project::Permissions::DuplicateCase);
  EXPECT_EQ(kRoleMatrixColumns[5].flag, &project::Permissions::AssignCase);
  EXPECT_EQ(kRoleMatrixColumns[9].flag, &project::Permissions::DuplicateSequence);
  EXPECT_EQ(kRoleMatrixColumns[10].flag, &project::Permissions::AssignSequence);
  EXPECT_EQ(kRoleMatrixColumns[15].flag, &project::Permissions::DisplayProject);
  for (std::size_t i = 0; i < kRoleMatrixColumns.size(); ++i) {
    SCOPED_TRACE(kRoleMatrixColumns[i].name);
    const std::string fresh = "Column" + std::to_string(i);
    const Result r = roles(R"({"Names":["Guest",")" + fresh + R"("],"Permissions":[)" + matrixRow({i}) + "," +
                           matrixRow({i}) + "]}");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto stored = this->stored().Roles();
    for (const std::string& name : {std::string("Guest"), fresh}) {
      EXPECT_EQ(stored.at(project::RoleName(name)).Permissions, handlertest::access::only(kRoleMatrixColumns[i].flag)) << name;
    }
  }
}

// Named roles take their rows, new names become roles, the others stay; a
// name of 64 bytes is a name.
TEST_F(ProjectWrites, MatrixChangesNamedRolesAndAddsNewOnes) {
  const project::Project before = stored();
  const std::string longName(64, 'x');
  const Result r = roles(R"({"names":["Tester",")" + longName + R"("],"permissions":[)" + matrixRow({0, 1, 15}) + "," +
                         matrixRow({15}) + "]}");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "");
  auto after = stored().Roles();
  project::Permissions tester;
  tester.Execute = tester.CreateCase = tester.DisplayProject = true;
  EXPECT_EQ(after.at(project::RoleName("Tester")).Permissions, tester);
  EXPECT_EQ(after.at(project::RoleName(longName)).Permissions, handlertest::access::only(&project::Permissions::DisplayProject));
  after.erase(project::RoleName("Tester"));
  after.erase(project::RoleName(longName));
  auto kept = before.Roles();
  kept.erase(project::RoleName("Tester"));
  EXPECT_EQ(after, kept);
}

// A matrix that does not pair each name with one full row, or whose names
// are empty, too long or twice, changes nothing.
TEST_F(ProjectWrites, MatrixRefusals) {
  struct Case {
    std::string what, body;
    int status = 400;
    std::string type = "application/json";
  };
  const std::string full = matrixRow({15});
  for (const auto& c : std::vector<Case>{
           {"more names than rows", R"({"Names":["Tester","Guest"],"Permissions":[)" + full + "]}"},
           {"more rows than names", R"({"Names":["Tester"],"Permissions":[)" + full + "," + full + "]}"},
           {"no rows", R"({"Names":["Tester"]})"},
           {"a row one short", R"({"Names":["Tester"],"Permissions":[)" + matrixRow({15}, 15) + "]}"},
           {"a row one long", R"({"Names":["Tester"],"Permissions":[)" + matrixRow({15}, 17) + "]}"},
           {"an empty name", R"({"Names":[""],"Permissions":[)" + full + "]}"},
           {"a null name", R"({"Names":[null],"Permissions":[)" + full + "]}"},
           {"a name of 65 bytes", R"({"Names":[")" + std::string(65, 'x') + R"("],"Permissions":[)" + full + "]}"},
           {"a name twice", R"({"Names":["Guest","Guest"],"Permissions":[)" + full + "," + full + "]}"},
           {"a null flag", R"({"Names":["Guest"],"Permissions":[[null)" + full.substr(6) + "]}"},
           {"a flag as a number", R"({"Names":["Guest"],"Permissions":[[1)" + full.substr(6) + "]}"},
           {"names as one text", R"({"Names":"Guest","Permissions":[)" + full + "]}"},
           {"no JSON", "Names=Guest"},
           {"an empty body", ""},
           {"a form", R"({"Names":[],"Permissions":[]})", 415, "application/x-www-form-urlencoded"},
       }) {
    SCOPED_TRACE(c.what);
    site_.expectRefused(shop_, c.status, c.status == 400 ? "Couldn&#39;t save roles." : "",
                        [&] { return roles(c.body, c.type); });
  }
}

// A member takes the role and keeps the date of the membership; a name or
// role that is not there, a field that does not read, and the owner are
// refused without a change.
TEST_F(ProjectWrites, MemberRoles) {
  const auto since = stored().UserMembers().at(domain::id::ActorID("theo")).MemberSince;
  const Result r =
      site_.form("sam", "PATCH", pathOf(shop_) + "/members/update", "member=%22theo%22&role=%22Manager%22");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(stored().UserMembers().at(domain::id::ActorID("theo")).Role, project::RoleName("Manager"));
  EXPECT_EQ(stored().UserMembers().at(domain::id::ActorID("theo")).MemberSince, since);

  const auto send = [&](const std::string& body) {
    return site_.form("sam", "PATCH", pathOf(shop_) + "/members/update", body);
  };
  site_.expectRefusals(
      shop_,
      {
          {"a user who does not exist", "member=%22zoe%22&role=%22Guest%22", 400, "failed membership"},
          {"a role the project lacks", "member=%22theo%22&role=%22Boss%22", 400, "failed membership"},
          {"a name without quotes", "member=theo&role=%22Guest%22", 400, "failed membership"},
          {"a role without quotes", "member=%22theo%22&role=Guest", 400, "failed membership"},
          {"no member field", "role=%22Guest%22", 400, "failed membership"},
          {"a list for the member", "member=%5B%22theo%22%5D&role=%22Guest%22", 400, "failed membership"},
          {"the owner", "member=%22olivia%22&role=%22Guest%22", 400, "change role of owner"},
          {"a user who is no member", "member=%22nora%22&role=%22Guest%22", 404, "failed membership"},
      },
      send);
}

}  // namespace
}  // namespace vrn::web::handler::update
