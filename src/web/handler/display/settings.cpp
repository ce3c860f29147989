// The project's two settings pages, each with its navigation and tab as
// pieces of their own.

#include <string>
#include <utility>

#include "domain/modal/modal.h"
#include "platform/tmpl/value.h"
#include "web/context/records.h"
#include "web/handler/access.h"
#include "web/handler/display/display.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/trees.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
namespace tmpl = platform::tmpl;
using domain::project::Permissions;
using domain::project::Project;

namespace {

enum class Settings { Project, Permission };

// Who may open which page: the project settings the owner and holders of
// EditProject; the permission settings also the holders of
// EditPermissions, who may change what that page shows.
bool mayOpen(const Actor& a, Settings s) {
  const Permissions& held = a.Held();
  return a.IsOwner() || held.EditProject || (s == Settings::Permission && held.EditPermissions);
}

// The page's start: the request's entities once it carries a project and a
// container, and the caller may open the page (else UnauthorizedAccess).
Page ensureContextAndPermissions(const http::Request& r, Settings s) {
  Page page = StartPage(r);
  const ContextEntities& e = page.Entities;
  if (!e.Project || e.ContainerID.Actor().empty()) throw e.Err();
  if (!mayOpen(Actor(*e.Project, e.User.get(), r), s)) throw UnauthorizedAccess(r);
  return page;
}

// The keys every piece reads: "Project" (with its token only for the tab
// of the project settings, the one place that shows it),
// "SettingsIdentifier" and "SettingsAccess", which tells the navigation and
// the forms what the caller may change.
void withSettings(Page& page, const http::Request& r, bool withToken, const char* identifier) {
  const Project& p = page.Project();
  const Actor a(p, page.Entities.User.get(), r);
  if (withToken) {
    page.Context.With("Project", page.Entities.Project);
  } else {
    page.Context.With("Project", ShownProject(p));
  }
  page.Context.With("SettingsIdentifier", identifier)
      .With("SettingsAccess", tmpl::Map{{"Project", mayOpen(a, Settings::Project)},
                                        {"Roles", a.IsOwner() || a.Held().EditPermissions},
                                        {"DeleteProject", a.Held().DeleteProject}});
}

// The role matrix as the permission tab shows it: the columns in the order
// the page sends them back, and per role its cells, each locked where the
// caller may not change it.
void withRoleMatrix(Page& page, const http::Request& r) {
  const Project& p = page.Project();
  const Actor a(p, page.Entities.User.get(), r);
  const bool mayEdit = a.IsOwner() || a.Held().EditPermissions;
  tmpl::List columns;
  for (std::size_t i = 0; i < kRoleMatrixColumns.size(); ++i) {
    const MatrixColumn& c = kRoleMatrixColumns[i];
    columns.emplace_back(tmpl::Map{{"Index", i},
                                   {"Name", std::string(c.name)},
                                   {"Label", std::string(c.label)},
                                   {"Grantable", mayEdit && (a.IsOwner() || a.Held().*c.flag)}});
  }
  tmpl::List rows;
  for (const auto& [name, role] : p.Roles()) {
    const bool locked = !mayEdit || (!a.IsOwner() && name.String() == kOwnerRole);
    bool held = false;
    for (const auto& [member, m] : p.UserMembers()) held = held || m.Role == name;
    tmpl::List cells;
    for (std::size_t i = 0; i < kRoleMatrixColumns.size(); ++i) {
      const MatrixColumn& c = kRoleMatrixColumns[i];
      const bool set = role.Permissions.*c.flag;
      cells.emplace_back(tmpl::Map{{"Index", i},
                                   {"Name", std::string(c.name)},
                                   {"Label", std::string(c.label)},
                                   {"Set", set},
                                   {"Locked", locked || (!set && !(a.IsOwner() || a.Held().*c.flag))}});
    }
    // A role is deleted only by who could give it (Actor::CheckMayDelete).
    rows.emplace_back(tmpl::Map{{"Name", name.String()},
                                {"Locked", locked},
                                {"Held", held},
                                {"Deletable", a.MayGive(role.Permissions)},
                                {"Cells", std::move(cells)}});
  }
  page.Context.With("PermissionColumns", std::move(columns)).With("RoleMatrix", std::move(rows));
}

// A settings page with the navigation and the tab of its own, in the
// project's frame or, for a fragment request, its content alone.
void printSettingsPage(const Page& page, http::Answer& w, const http::Request& r, std::string_view nav,
                       std::string_view tab) {
  page.Print(w, r, Frame::Project,
             {"modal/error", "tab-project/settings/settings", "modal/generic-error", "modal/delete-role",
              "modal/delete-pop-up", nav, tab});
}

}  // namespace

void GetSettingsProjects(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Project);
  withSettings(page, r, true, "Project");
  page.Context.With("DeleteProject", context::View(domain::modal::ProjectDeleteMessage));
  printSettingsPage(page, w, r, "tab-project/settings/settings-nav-projects",
                    "tab-project/settings/settings-tab-projects");
}

void GetSettingsPermissions(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Permission);
  withSettings(page, r, false, "Permission");
  withRoleMatrix(page, r);
  page.Context.With("DeleteProject", context::View(domain::modal::ProjectDeleteMessage));
  printSettingsPage(page, w, r, "tab-project/settings/settings-nav-permissions",
                    "tab-project/settings/settings-tab-permissions");
}

void GetAsyncSettingsProjectsNav(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Project);
  withSettings(page, r, false, "Project");
  page.PrintPiece(w, r, "settings-nav", {"tab-project/settings/settings-nav-projects"});
}

void GetAsyncSettingsProjectsTab(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Project);
  withSettings(page, r, true, "Permission");
  page.Context.With("DeleteProject", context::View(domain::modal::ProjectDeleteMessage));
  page.PrintPiece(w, r, "settings-tab",
                  {"tab-project/settings/settings-tab-projects", "modal/generic-error", "modal/delete-pop-up"});
}

void GetAsyncSettingsPermissionsNav(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Permission);
  withSettings(page, r, false, "Permission");
  page.PrintPiece(w, r, "settings-nav", {"tab-project/settings/settings-nav-permissions"});
}

void GetAsyncSettingsPermissionsTab(http::Answer& w, http::Request& r) {
  Page page = ensureContextAndPermissions(r, Settings::Permission);
  withSettings(page, r, false, "Permission");
  withRoleMatrix(page, r);
  page.PrintPiece(w, r, "settings-tab", {"tab-project/settings/settings-tab-permissions", "modal/delete-role"});
}

}  // namespace vrn::web::handler::display
