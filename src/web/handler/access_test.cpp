// Who may open the settings pages and make the writes of settings, labels,
// roles and members, through the real route table over a real database;
// the escalations that the rules of access.h refuse; and two changes at once
// that together would take the last member who edits permissions.

#include "web/handler/access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "web/handlertest/access/access.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler {
namespace {

using namespace handlertest::access;  // NOLINT: the fixture's names

using domain::project::Permissions;

// The callers of the table's columns, in order.
const std::vector<std::string> kCallers = {"olivia", "sam", "mia", "theo", "pete", "emma", "nora", ""};

struct Route {
  std::string method, path, contentType, body;
  // The status for each caller of kCallers.
  std::vector<int> want;
  // What an allowed write left in the store (the project's id given).
  std::function<void(AccessSite&, const ProjectID&)> stored;
};

constexpr char kForm[] = "application/x-www-form-urlencoded";
constexpr char kJSON[] = "application/json";

// The row the matrix page sends when the Tester gains CreateCase: Execute
// (column 0), CreateCase (1) and DisplayProject (15).
std::string testerWithCreateCase() { return matrixBody("Tester", {0, 1, 15}); }

// Every route of the settings pages and of the writes of settings, labels,
// roles and members, for the owner, the supervisor, the manager, the
// tester, a role with EditProject alone, a role with EditMembers alone, a
// signed-in non-member and a visitor, in every visibility. A refused request
// changes nothing.
TEST(Access, EveryRouteByCallerAndVisibility) {
  AccessSite site;
  const std::vector<int> settings = {200, 200, 403, 403, 200, 403, 403, 403};
  const std::vector<int> roles = {200, 200, 403, 403, 403, 403, 403, 403};
  const std::vector<int> members = {200, 200, 200, 403, 403, 200, 403, 403};
  const std::vector<Route> routes = {
      {"GET", "/settings/project", "", "", settings, nullptr},
      {"GET", "/settings/project?fragment=true", "", "", settings, nullptr},
      {"GET", "/settings/project/async/nav", "", "", settings, nullptr},
      {"GET", "/settings/project/async/tab", "", "", settings, nullptr},
      {"GET", "/settings/permission", "", "", settings, nullptr},
      {"GET", "/settings/permission/async/nav", "", "", settings, nullptr},
      {"GET", "/settings/permission/async/tab", "", "", settings, nullptr},
      {"POST", "/settings/project", kForm,
       "inputProjectDesc=Changed&optionsProjectVisibility=private&inputProjectLogo=", settings,
       [](AccessSite& s, const ProjectID& id) {
         EXPECT_EQ(s.stored(id)->Description, "Changed");
         EXPECT_EQ(s.stored(id)->Visibility, domain::visibility::Private);
       }},
      {"DELETE",
       "/settings/project",
       "",
       "",
       {200, 200, 403, 403, 403, 403, 403, 403},
       [](AccessSite& s, const ProjectID& id) { EXPECT_FALSE(s.stored(id)); }},
      {"PUT",
       "/labels",
       kJSON,
       R"([{"Name":"smoke"},{"Name":"nightly","Description":"Each night","Color":"ffc107"}])",
       {200, 200, 200, 403, 403, 403, 403, 403},
       [](AccessSite& s, const ProjectID& id) {
         EXPECT_EQ(s.stored(id)->Labels().front(), (project::Label{"nightly", "Each night", "ffc107"}));
       }},
      {"PUT", "/settings/permission/roles", kJSON, testerWithCreateCase(), roles,
       [](AccessSite& s, const ProjectID& id) {
         EXPECT_TRUE(s.stored(id)->Roles().at(project::RoleName("Tester")).Permissions.CreateCase);
       }},
      {"DELETE", "/settings/permission/roles/delete", kJSON, R"("Spare")", roles,
       [](AccessSite& s, const ProjectID& id) {
         EXPECT_FALSE(s.stored(id)->Roles().contains(project::RoleName("Spare")));
       }},
      {"PUT", "/members/add", kForm, "members=%5B%22una%22%5D&roles=%5B%22Guest%22%5D", members,
       [](AccessSite& s, const ProjectID& id) { EXPECT_EQ(s.roleOf(id, "una"), "Guest"); }},
      {"DELETE", "/members/remove", kForm, "members=%5B%22theo%22%5D", members,
       [](AccessSite& s, const ProjectID& id) { EXPECT_EQ(s.roleOf(id, "theo"), ""); }},
      {"PATCH", "/members/update", kForm, "member=%22theo%22&role=%22Guest%22", roles,
       [](AccessSite& s, const ProjectID& id) { EXPECT_EQ(s.roleOf(id, "theo"), "Guest"); }},
  };
  const std::vector<std::pair<std::string, domain::visibility::Visibility>> visibilities = {
      {"Public", domain::visibility::Public},
      {"Internal", domain::visibility::Internal},
      {"Private", domain::visibility::Private}};
  int n = 0;
  for (const Route& route : routes) {
    for (const auto& [kind, visibility] : visibilities) {
      for (std::size_t c = 0; c < kCallers.size(); ++c) {
        const std::string& caller = kCallers[c];
        SCOPED_TRACE(route.method + " " + route.path + " by " + (caller.empty() ? "a visitor" : caller) + " in " +
                     kind);
        const ProjectID id = site.addProject(kind + std::to_string(++n), visibility);
        const std::string before = site.snapshot(id);
        const Result r = site.call(caller, route.method, pathOf(id) + route.path, route.contentType, route.body);
        ASSERT_EQ(r.status, route.want[c]) << r.body;
        if (r.status != 200) {
          EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
          EXPECT_EQ(site.snapshot(id), before);
        } else if (route.stored) {
          EXPECT_EQ(r.body, "");
          route.stored(site, id);
        }
      }
    }
  }
}

// Each escalation is refused and changes nothing: the Owner role given by
// who holds EditMembers alone, roles above one's own given or made, the
// Owner role changed or deleted by anyone but the owner, a member who edits
// permissions removed without that permission, and the last member who
// edits permissions of a group's project taken away in three ways.
TEST(Access, EscalationsAreRefused) {
  AccessSite site;
  struct Case {
    std::string what, caller, method, path, contentType, body;
    int status;
    bool group = false;
  };
  // Column 13 is DeleteProject, 14 EditPermissions.
  const std::string ownerWithoutDelete = matrixBody("Owner", allBut({13}));
  const std::string guestMayDelete = matrixBody("Guest", {13});
  const std::string newRoot = matrixBody("Root", allBut({}));
  const std::string supervisorsWithoutEditPermissions = matrixBody("Supervisor", allBut({14}));
  int n = 0;
  for (const auto& c : std::vector<Case>{
           {"the Owner role given with EditMembers alone", "emma", "PUT", "/members/add", kForm,
            "members=%5B%22una%22%5D&roles=%5B%22Owner%22%5D", 403},
           {"a role above the manager's given", "mia", "PUT", "/members/add", kForm,
            "members=%5B%22una%22%5D&roles=%5B%22Supervisor%22%5D", 403},
           {"a role above one's own given to a member", "ada", "PATCH", "/members/update", kForm,
            "member=%22theo%22&role=%22Supervisor%22", 403},
           {"one's own role raised", "ada", "PATCH", "/members/update", kForm, "member=%22ada%22&role=%22Owner%22",
            403},
           {"a permission one lacks given to a role", "ada", "PUT", "/settings/permission/roles", kJSON, guestMayDelete,
            403},
           {"a new role above one's own", "ada", "PUT", "/settings/permission/roles", kJSON, newRoot, 403},
           {"the Owner role changed by a non-owner", "sam", "PUT", "/settings/permission/roles", kJSON,
            ownerWithoutDelete, 403},
           {"the Owner role deleted by a non-owner", "sam", "DELETE", "/settings/permission/roles/delete", kJSON,
            R"("Owner")", 403},
           {"a role matrix with EditProject alone", "pete", "PUT", "/settings/permission/roles", kJSON,
            supervisorsWithoutEditPermissions, 403},
           {"a member who edits permissions removed with EditMembers alone", "emma", "DELETE", "/members/remove", kForm,
            "members=%5B%22sam%22%5D", 403},
           {"the last who edits permissions removes herself", "gina", "DELETE", "/members/remove", kForm,
            "members=%5B%22gina%22%5D", 409, true},
           {"the last who edits permissions takes another role", "gina", "PATCH", "/members/update", kForm,
            "member=%22gina%22&role=%22Guest%22", 409, true},
           {"the last role that edits permissions loses it", "gina", "PUT", "/settings/permission/roles", kJSON,
            supervisorsWithoutEditPermissions, 409, true},
       }) {
    SCOPED_TRACE(c.what);
    const std::string name = "Escalation" + std::to_string(++n);
    const ProjectID id = c.group ? site.addGroupProject(name) : site.addProject(name);
    site.expectRefused(id, c.status, "",
                       [&] { return site.call(c.caller, c.method, pathOf(id) + c.path, c.contentType, c.body); });
  }
}

// A role that holds EditPermissions alone, here una's: the permission
// settings open, with a Save that its write answers, and the project
// settings, whose write it may not make, do not. Each route on a project of
// its own; a page answers as the write it offers does.
TEST(Access, APageOpensWhereItsWriteIsAllowed) {
  AccessSite site;
  int n = 0;
  const auto project = [&] {
    const ProjectID id = site.addProject("Lean" + std::to_string(++n));
    project::Project p = *site.stored(id);
    p.EditRoles().at(project::RoleName("Guest")).Permissions = only(&Permissions::EditPermissions);
    p.AddMember(ActorID("una"), project::RoleName("Guest"));
    site.site().Stores().projects.Add(p);
    return id;
  };
  const auto call = [&](const Route& route) {
    const ProjectID id = project();
    const std::string before = site.snapshot(id);
    const Result r = site.call("una", route.method, pathOf(id) + route.path, route.contentType, route.body);
    if (r.status == 200 && route.stored) route.stored(site, id);
    if (r.status != 200) {
      EXPECT_EQ(site.snapshot(id), before);
    }
    return r;
  };
  const Route settingsWrite = {"POST", "/settings/project", kForm,
                               "inputProjectDesc=Changed&optionsProjectVisibility=private&inputProjectLogo=", {403},
                               nullptr};
  const Route rolesWrite = {"PUT", "/settings/permission/roles", kJSON, matrixBody("Auditor", {14}), {200},
                            [](AccessSite& s, const ProjectID& id) {
                              EXPECT_EQ(s.stored(id)->Roles().at(project::RoleName("Auditor")).Permissions,
                                        only(&Permissions::EditPermissions));
                            }};
  const Route roleDelete = {"DELETE", "/settings/permission/roles/delete", kJSON, R"("Spare")", {200},
                            [](AccessSite& s, const ProjectID& id) {
                              EXPECT_FALSE(s.stored(id)->Roles().contains(project::RoleName("Spare")));
                            }};
  // Each page with the write it offers.
  for (const auto& [page, write] : std::vector<std::pair<std::string, Route>>{
           {"/settings/project", settingsWrite},
           {"/settings/project?fragment=true", settingsWrite},
           {"/settings/project/async/nav", settingsWrite},
           {"/settings/project/async/tab", settingsWrite},
           {"/settings/permission", rolesWrite},
           {"/settings/permission?fragment=true", rolesWrite},
           {"/settings/permission/async/nav", rolesWrite},
           {"/settings/permission/async/tab", roleDelete},
       }) {
    SCOPED_TRACE(page + " and " + write.method + " " + write.path);
    const Result shown = call({"GET", page, "", "", {}, nullptr});
    const Result written = call(write);
    EXPECT_EQ(shown.status, write.want[0]) << shown.body;
    EXPECT_EQ(written.status, write.want[0]) << written.body;
    if (shown.status != 200) continue;
    EXPECT_EQ(shown.body.find("data-settings-link=\"project\""), std::string::npos);
    if (page.find("nav") == std::string::npos) {
      EXPECT_NE(shown.body.find("id=\"button-save-roles\""), std::string::npos);
      EXPECT_EQ(shown.body.find("id=\"role-matrix-read-only\""), std::string::npos);
    }
  }
  // The project's tabs lead to the settings that open.
  const Result full = call({"GET", "/settings/permission", "", "", {}, nullptr});
  const std::string tab =
      R"(data-tab="settings"><a class="nav-link" href="/olivia/Lean)" + std::to_string(n) + "/settings/";
  EXPECT_NE(full.body.find(tab + "permission\""), std::string::npos) << full.body;
  EXPECT_EQ(full.body.find(tab + "project\""), std::string::npos);
}

// What the owner and those who hold the permissions may still do: the
// owner changes the Owner role and gives what his role lacks; a supervisor
// gives roles up to his own and demotes another supervisor; a member of a
// group's project who edits permissions leaves once another does.
TEST(Access, WhatStaysAllowed) {
  AccessSite site;
  const ProjectID shop = site.addProject("Allowed");
  Permissions lean;
  lean.DisplayProject = lean.EditPermissions = true;
  EXPECT_EQ(
      site.json("olivia", "PUT", pathOf(shop) + "/settings/permission/roles", matrixBody("Owner", {14, 15})).status,
      200);
  EXPECT_EQ(site.stored(shop)->Roles().at(project::RoleName("Owner")).Permissions, lean);
  // The owner stands above his role: he gives what it no longer holds.
  EXPECT_EQ(
      site.form("olivia", "PATCH", pathOf(shop) + "/members/update", "member=%22theo%22&role=%22Supervisor%22").status,
      200);
  EXPECT_EQ(site.form("sam", "PATCH", pathOf(shop) + "/members/update", "member=%22theo%22&role=%22Manager%22").status,
            200);
  EXPECT_EQ(
      site.form("sam", "PUT", pathOf(shop) + "/members/add", "members=%5B%22una%22%5D&roles=%5B%22Supervisor%22%5D")
          .status,
      200);
  EXPECT_EQ(site.roleOf(shop, "una"), "Supervisor");

  const ProjectID crew = site.addGroupProject("CrewAllowed");
  EXPECT_EQ(
      site.form("gina", "PATCH", pathOf(crew) + "/members/update", "member=%22theo%22&role=%22Supervisor%22").status,
      200);
  EXPECT_EQ(site.form("gina", "DELETE", pathOf(crew) + "/members/remove", "members=%5B%22gina%22%5D").status, 200);
  EXPECT_EQ(site.roleOf(crew, "gina"), "");
  EXPECT_EQ(site.form("theo", "DELETE", pathOf(crew) + "/members/remove", "members=%5B%22theo%22%5D").status, 409);
}

// The two supervisors of a group's project each give up the role at once.
// Either alone may, since the other stays; the checks run on the project as
// stored when each change runs, so the second finds itself the last.
TEST(Access, TwoChangesAtOnceKeepOneWhoEditsPermissions) {
  AccessSite site;
  for (int round = 0; round < 4; ++round) {
    const ProjectID id = site.addGroupProject("Race" + std::to_string(round));
    ASSERT_EQ(
        site.form("gina", "PATCH", pathOf(id) + "/members/update", "member=%22theo%22&role=%22Supervisor%22").status,
        200);
    const std::vector<std::string> callers = {"gina", "theo"};
    std::vector<Headers> headers;
    for (const auto& c : callers) {
      Headers h = site.session(c);
      h.Add("Host", "vrn.test");
      h.Add("Content-Type", kForm);
      headers.push_back(h);
    }
    std::vector<int> statuses(2);
    handlertest::writes::AtOnce(2, [&](int i) {
      statuses[i] = site.site()
                        .Call("PATCH", pathOf(id) + "/members/update", headers[i],
                              "member=%22" + callers[i] + "%22&role=%22Guest%22")
                        .status;
    });
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 409}));
    const auto p = site.stored(id);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->HasMemberWith(&Permissions::EditPermissions));
  }
}

// A role is deleted only by who could give it, as it is given: una's
// Keeper role (DisplayProject and EditPermissions) deletes none that grants
// more, such as Manager, nor ada's Admin role (all but EditProject and
// DeleteProject) the Supervisor or the Editor; the owner deletes any. The
// permission settings offer the delete of those alone, and the members page
// only such roles to give, and a member the role he holds.
TEST(Access, ARoleIsDeletedAndOfferedOnlyByWhoMayGiveIt) {
  AccessSite site;
  // No one holds Supervisor, Manager or Editor; una keeps the roles.
  const auto unheld = [&](const std::string& name) {
    const ProjectID id = site.addProject(name);
    project::Project p = *site.stored(id);
    project::Permissions keeper = only(&Permissions::EditPermissions);
    keeper.DisplayProject = true;
    p.EditRoles()[project::RoleName("Keeper")] = project::Role{project::RoleName("Keeper"), keeper};
    for (const std::string member : {"sam", "mia", "pete"}) p.AddMember(ActorID(member), project::RoleName("Tester"));
    p.AddMember(ActorID("una"), project::RoleName("Keeper"));
    site.site().Stores().projects.Add(p);
    return id;
  };
  struct Row {
    std::string caller, role;
    int status;
  };
  int n = 0;
  for (const auto& [caller, role, status] : std::vector<Row>{
           {"una", "Manager", 403},
           {"ada", "Supervisor", 403},
           {"ada", "Editor", 403},
           {"ada", "Manager", 200},
           {"una", "Spare", 200},
           {"olivia", "Supervisor", 200},
       }) {
    SCOPED_TRACE(caller + " deletes " + role);
    const ProjectID id = unheld("Deletes" + std::to_string(++n));
    const auto send = [&] {
      return site.json(caller, "DELETE", pathOf(id) + "/settings/permission/roles/delete", "\"" + role + "\"");
    };
    if (status == 403) {
      site.expectRefused(id, 403, "Unauthorized", send);
      continue;
    }
    EXPECT_EQ(send().status, status);
    EXPECT_FALSE(site.stored(id)->Roles().contains(project::RoleName(role)));
  }

  // The values of the attribute in the page, in order.
  const auto values = [](const std::string& page, const std::string& attr, std::size_t from = 0,
                         std::size_t to = std::string::npos) {
    std::vector<std::string> out;
    const std::string start = attr + "=\"";
    for (auto at = page.find(start, from); at < to; at = page.find(start, at + 1)) {
      const auto begin = at + start.size();
      out.push_back(page.substr(begin, page.find('"', begin) - begin));
    }
    return out;
  };
  const ProjectID tab = unheld("Deletable");
  const auto deletableFor = [&](const std::string& caller) {
    const Result r = site.call(caller, "GET", pathOf(tab) + "/settings/permission/async/tab");
    EXPECT_EQ(r.status, 200) << r.body;
    return values(r.body, "data-delete-role");
  };
  EXPECT_EQ(deletableFor("una"), (std::vector<std::string>{"Guest", "Keeper", "Spare"}));
  EXPECT_EQ(deletableFor("ada"),
            (std::vector<std::string>{"Admin", "Guest", "Keeper", "Manager", "Recruiter", "Spare", "Tester"}));
  EXPECT_EQ(deletableFor("olivia"), (std::vector<std::string>{"Admin", "Editor", "Guest", "Keeper", "Manager", "Owner",
                                                              "Recruiter", "Spare", "Supervisor", "Tester"}));

  // The options of the members page: of the add dialog, and of a member's row.
  const ProjectID shop = site.addProject("Offers");
  const auto options = [&](const std::string& page, const std::string& select) {
    const auto from = page.find(select);
    if (from == std::string::npos) return std::vector<std::string>{};
    return values(page, "<option value", from, page.find("</select>", from));
  };
  const std::vector<std::string> every = {"Admin",     "Editor", "Guest",      "Manager", "Owner",
                                          "Recruiter", "Spare",  "Supervisor", "Tester"};
  const std::vector<std::string> ofAda = {"Admin", "Guest", "Manager", "Recruiter", "Spare", "Tester"};
  struct Offer {
    std::string caller, select;
    std::vector<std::string> want;
  };
  for (const auto& [caller, select, want] : std::vector<Offer>{
           {"ada", "data-candidate-role", ofAda},
           {"ada", "data-member-role=\"theo\"", ofAda},
           {"ada", "data-member-role=\"sam\"",
            {"Admin", "Guest", "Manager", "Recruiter", "Spare", "Supervisor", "Tester"}},
           {"olivia", "data-candidate-role", every},
           {"olivia", "data-member-role=\"sam\"", every},
       }) {
    SCOPED_TRACE(caller + " " + select);
    const Result page = site.call(caller, "GET", pathOf(shop) + "/members/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(options(page.body, select), want);
  }
}

}  // namespace
}  // namespace vrn::web::handler
