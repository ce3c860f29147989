#pragma once
// The deletion of a project, of one of its roles and of members. Success is
// 200 with an empty body; who may change roles and memberships follows the
// rules of handler/access.h.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler::deletion {

// DELETE P/settings/project (DeleteProject, the owner too): the project with
// everything in it, its image and upload files included. A project gone
// meanwhile is the 404 of a missing project.
platform::http::Handler ProjectDelete(std::shared_ptr<const ProjectDeleter> projects);

// DELETE P/settings/permission/roles/delete (the owner, or EditPermissions):
// the role named by the JSON body, one string (else the 400 "Couldn't delete
// role."). A role the project lacks changes nothing; a role a member holds
// is the 409 that asks to give them another one first.
platform::http::Handler ProjectRoleDelete(std::shared_ptr<const ProjectAccessUpdater> projects);

// DELETE P/members/remove (EditMembers): the members named by the form field
// "members", JSON text of a list of names, all or none. A name no user has
// or a field that does not read is a 400 "failed membership", the owner the
// 400 "remove owner"; a user who is no member is passed over. A member whose
// role holds EditPermissions is removed only by the owner or a holder of
// EditPermissions.
platform::http::Handler MemberDelete(MemberStores stores);

}  // namespace vrn::web::handler::deletion
