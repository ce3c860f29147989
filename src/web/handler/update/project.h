#pragma once
// The writes of a project's settings pages and of its members' roles. Each
// changes only what it edits, through a store operation of its own, never
// by saving the request's copy of the project back; success is 200 with an
// empty body. Who may do what in roles and memberships follows the rules of
// handler/access.h.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler::update {

// POST P/settings/project (the owner, or EditProject): the form fields
// "inputProjectDesc" (the description as sent, empty clears it),
// "optionsProjectVisibility" ("public", "internal" or "private", else the
// 400 "Invalid visibility") and "inputProjectLogo" (a data URL of a new
// image; any other text keeps the image; a data URL that is no image of an
// accepted type is refused with 400). The answer carries the header
// "newName" with the project's name, URL-encoded. An image written before a
// save that fails stays on disk.
struct ProjectSettingsStores {
  std::shared_ptr<const ProjectSettingsSaver> Projects;
  std::shared_ptr<const ProjectImageWriter> Images;
};
platform::http::Handler ProjectPost(ProjectSettingsStores stores);

// PUT P/settings/permission/roles (the owner, or EditPermissions): a JSON
// body {"Names": [...], "Permissions": [[16 truth values in the order of
// kRoleMatrixColumns], ...]}, row i belonging to name i. A named role the
// project has takes the row's flags; a new name becomes a new role; roles
// not named stay. Row and name counts that differ, a row of another length,
// and names that are empty, longer than 64 bytes or given twice are the 400
// "Couldn't save roles." and change nothing.
platform::http::Handler ProjectRolesPut(std::shared_ptr<const ProjectAccessUpdater> projects);

// PATCH P/members/update (EditPermissions): the form fields "member" and
// "role", each JSON text of one name. The member takes the role and keeps
// the date of the membership. An unknown user or role, or a field that does
// not read, is a 400; the owner's membership is the 400 "change role of
// owner"; a user who is no member, 404.
platform::http::Handler MemberUpdate(MemberStores stores);

}  // namespace vrn::web::handler::update
