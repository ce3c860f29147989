// The settings pages and their pieces through the real route table over a
// real database, with the repository's template files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "web/handler/access.h"
#include "web/handlertest/access/access.h"

namespace vrn::web::handler::display {
namespace {

using handlertest::access::AccessSite;
using handlertest::access::pathOf;
using platform::http::Result;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> allOf(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

class SettingsPages : public testing::Test {
 protected:
  Result get(const std::string& user, const std::string& path) { return site_.call(user, "GET", pathOf(shop_) + path); }

  AccessSite site_;
  const domain::id::ProjectID shop_ = site_.addProject("Shop");
  const std::string token_ = site_.stored(shop_)->Token;
};

// The full pages come in the project's frame with its tabs, the fragments
// and pieces alone; each piece is what its route names, whatever
// "fragment" asks.
TEST_F(SettingsPages, FullPagesFragmentsAndPieces) {
  struct Case {
    std::string path;
    bool frame;           // the site frame and the project's tabs
    bool nav, tab;        // which pieces it holds
    std::string shows;    // the settings the tab shows: "project" or "permission"
    std::string current;  // the marked link of the navigation, if it has one
  };
  for (const auto& c : std::vector<Case>{
           {"/settings/project", true, true, true, "project", "Project"},
           {"/settings/project?fragment=true", false, true, true, "project", "Project"},
           {"/settings/permission", true, true, true, "permission", "Permission"},
           {"/settings/permission?fragment=true", false, true, true, "permission", "Permission"},
           {"/settings/project/async/nav", false, true, false, "", "Project"},
           {"/settings/project/async/nav?fragment=false", false, true, false, "", "Project"},
           {"/settings/project/async/tab", false, false, true, "project", ""},
           {"/settings/permission/async/nav", false, true, false, "", "Permission"},
           {"/settings/permission/async/tab?fragment=true", false, false, true, "permission", ""},
       }) {
    SCOPED_TRACE(c.path);
    const Result r = get("olivia", c.path);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body.find("<html") != std::string::npos, c.frame);
    EXPECT_EQ(r.body.find("id=\"project-tabs\"") != std::string::npos, c.frame);
    EXPECT_EQ(r.body.find("data-page=\"settings\"") != std::string::npos, c.nav && c.tab);
    EXPECT_EQ(r.body.find("data-settings-nav=") != std::string::npos, c.nav);
    EXPECT_EQ(allOf(r.body, R"re(data-settings-tab="([a-z]+)")re"),
              c.shows.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shows});
    if (c.nav) {
      EXPECT_EQ(allOf(r.body, R"re(data-settings-nav="([A-Za-z]+)")re"), std::vector<std::string>{c.current});
      EXPECT_EQ(allOf(r.body, R"re(class="nav-link active" data-settings-link="([a-z]+)")re"),
                (std::vector<std::string>{c.current == "Project" ? "project" : "permission"}));
    }
  }
}

// The token shows on the project settings' tab alone: not on the
// permission settings, nor on the navigation, nor on the other pages and
// JSON of the project, to any caller.
TEST_F(SettingsPages, TheTokenShowsOnTheProjectSettingsAlone) {
  for (const std::string path :
       {"/settings/project", "/settings/project?fragment=true", "/settings/project/async/tab"}) {
    SCOPED_TRACE(path);
    const Result r = get("olivia", path);
    EXPECT_THAT(r.body, HasSubstr("value=\"" + token_ + "\""));
  }
  for (const std::string user : {"olivia", "sam", "mia", "theo", "nora", ""}) {
    for (const std::string path :
         {"/settings/permission", "/settings/permission?fragment=true", "/settings/permission/async/tab",
          "/settings/permission/async/nav", "/settings/project/async/nav", "/dashboard/", "/members/", "/testcases/",
          "/roles", "/labels", "/testcases/Login/"}) {
      SCOPED_TRACE(user + " " + path);
      EXPECT_THAT(get(user, path).body, Not(HasSubstr(token_)));
    }
  }
}

// The settings form shows the project as stored, the visibility chosen and
// the export and deletion beside it; deletion only for who may delete.
TEST_F(SettingsPages, TheProjectSettingsForm) {
  const Result owner = get("olivia", "/settings/project");
  EXPECT_THAT(owner.body, HasSubstr(">A project</textarea>"));
  EXPECT_EQ(allOf(owner.body, R"re(value="([a-z]+)" checked)re"), std::vector<std::string>{"public"});
  EXPECT_THAT(owner.body, HasSubstr("action=\"/olivia/Shop/settings/project/export\""));
  EXPECT_THAT(owner.body, HasSubstr("id=\"buttonDeleteProject\""));
  EXPECT_THAT(owner.body, HasSubstr(" Delete Project"));
  EXPECT_THAT(owner.body, HasSubstr("src=\"/static/img/placeholder.svg\""));
  // pete may change the settings, not delete the project.
  EXPECT_THAT(get("pete", "/settings/project").body, Not(HasSubstr("buttonDeleteProject")));
}

// The project's tabs lead to the settings for who may open them, to the
// permission settings for who may only change roles. pete, whose role holds
// EditProject alone, sees the tabs of the settings page only.
TEST_F(SettingsPages, TheProjectTabsLeadToTheSettings) {
  struct Case {
    std::string user, page, want;
  };
  for (const auto& c : std::vector<Case>{{"olivia", "/dashboard/", "project"},
                                         {"pete", "/settings/permission", "project"},
                                         {"ada", "/members/", "permission"},
                                         {"mia", "/dashboard/", ""},
                                         {"theo", "/testcases/", ""},
                                         {"nora", "/dashboard/", ""},
                                         {"", "/dashboard/", ""}}) {
    SCOPED_TRACE(c.user);
    const Result r = get(c.user, c.page);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(allOf(r.body, R"re(data-tab="settings"><a class="nav-link" href="/olivia/Shop/settings/([a-z]+)")re"),
              c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want});
  }
  EXPECT_EQ(get("ada", "/settings/permission").status, 200);
  EXPECT_EQ(get("ada", "/settings/project").status, 403);
}

// The matrix shows its columns in the order the write reads them, one row
// per role with its flags; the Owner row is locked for anyone but the
// owner, and cells the caller cannot give are locked unless set.
TEST_F(SettingsPages, TheRoleMatrix) {
  const Result owner = get("olivia", "/settings/permission");
  std::vector<std::string> indexes;
  for (std::size_t i = 0; i < kRoleMatrixColumns.size(); ++i) indexes.push_back(std::to_string(i));
  EXPECT_EQ(allOf(owner.body, R"re(<th scope="col" class="text-center small" data-column="([0-9]+)")re"), indexes);
  EXPECT_THAT(owner.body, HasSubstr(">Execute</span>"));
  EXPECT_EQ(allOf(owner.body, R"re(<tr data-role="([A-Za-z]+)")re"),
            (std::vector<std::string>{"Admin", "Editor", "Guest", "Manager", "Owner", "Recruiter", "Spare",
                                      "Supervisor", "Tester"}));
  // The Tester's row: Execute (column 0) and DisplayProject (column 15).
  const auto tester = owner.body.substr(owner.body.find("<tr data-role=\"Tester\""));
  const std::string row = tester.substr(0, tester.find("</tr>"));
  EXPECT_EQ(allOf(row, R"re(data-permission="([0-9]+)"[^>]*checked)re"), (std::vector<std::string>{"0", "15"}));
  EXPECT_EQ(allOf(row, R"re(data-permission="([0-9]+)"[^>]*disabled)re").size(), 0u);
  EXPECT_EQ(allOf(owner.body, R"re(<tr data-role="([A-Za-z]+)" data-locked)re").size(), 0u);
  // Held roles cannot be deleted; Spare can.
  EXPECT_THAT(owner.body, HasSubstr("data-delete-role=\"Spare\" aria-label"));
  EXPECT_THAT(owner.body, HasSubstr("data-delete-role=\"Tester\" disabled"));

  const Result admin = get("ada", "/settings/permission");
  EXPECT_EQ(allOf(admin.body, R"re(<tr data-role="([A-Za-z]+)" data-locked)re"), std::vector<std::string>{"Owner"});
  // ada lacks EditProject and DeleteProject (columns 12 and 13): she may not
  // tick them for anyone.
  const auto guest = admin.body.substr(admin.body.find("<tr data-role=\"Guest\""));
  EXPECT_EQ(allOf(guest.substr(0, guest.find("</tr>")), R"re(data-permission="([0-9]+)"[^>]*disabled)re"),
            (std::vector<std::string>{"12", "13"}));
  EXPECT_THAT(admin.body, HasSubstr("id=\"button-save-roles\""));

  // pete sees the matrix and changes nothing.
  const Result editor = get("pete", "/settings/permission");
  EXPECT_THAT(editor.body, HasSubstr("id=\"role-matrix-read-only\""));
  EXPECT_THAT(editor.body, Not(HasSubstr("id=\"button-save-roles\"")));
  EXPECT_EQ(allOf(editor.body, R"re(<tr data-role="([A-Za-z]+)" data-locked)re").size(), 9u);
}

}  // namespace
}  // namespace vrn::web::handler::display
