#pragma once
// The rules that every write of roles and memberships follows. They decide
// who may do what in a project, so they are checked twice: on the request's
// copy of the project before anything of the request is read, and again on
// the project as stored, inside ProjectAccessUpdater::UpdateAccess, so that
// two changes at once cannot together do what neither may alone.
//
//   - The role matrix and role deletes are for the owner and the holders of
//     EditPermissions; adding and removing members needs EditMembers, a
//     member's new role EditPermissions.
//   - No one but the owner gives a role, or a member, a permission they do
//     not hold themselves, nor deletes a role that grants one; the Owner
//     role changes only by the owner. The members page offers a member
//     only the roles that the caller may give.
//   - A project that has a member who holds EditPermissions keeps one: in a
//     project of a group no owner stands above the members.
//
// Each check throws the answer of its refusal: 403 for what the caller may
// not do, 409 for what the project cannot lose.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/project/permissions.h"
#include "domain/project/project.h"
#include "domain/user/user.h"
#include "platform/http/request.h"
#include "web/handler/entities.h"
#include "web/handler/store_interfaces.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler {

// One column of the role matrix: the flag, its name and the text id of its
// heading.
struct MatrixColumn {
  std::string_view name;
  std::string_view label;
  domain::project::Flag flag;
};

// The columns of a row of the role matrix, in the order the permission page
// shows them and its script sends them, for a role the project has and for
// a new one alike.
inline constexpr std::array<MatrixColumn, 16> kRoleMatrixColumns = {{
    {"Execute", "permission-execute", &domain::project::Permissions::Execute},
    {"CreateCase", "permission-create-case", &domain::project::Permissions::CreateCase},
    {"EditCase", "permission-edit-case", &domain::project::Permissions::EditCase},
    {"DeleteCase", "permission-delete-case", &domain::project::Permissions::DeleteCase},
    {"DuplicateCase", "permission-duplicate-case", &domain::project::Permissions::DuplicateCase},
    {"AssignCase", "permission-assign-case", &domain::project::Permissions::AssignCase},
    {"CreateSequence", "permission-create-sequence", &domain::project::Permissions::CreateSequence},
    {"EditSequence", "permission-edit-sequence", &domain::project::Permissions::EditSequence},
    {"DeleteSequence", "permission-delete-sequence", &domain::project::Permissions::DeleteSequence},
    {"DuplicateSequence", "permission-duplicate-sequence", &domain::project::Permissions::DuplicateSequence},
    {"AssignSequence", "permission-assign-sequence", &domain::project::Permissions::AssignSequence},
    {"EditMembers", "permission-edit-members", &domain::project::Permissions::EditMembers},
    {"EditProject", "permission-edit-project", &domain::project::Permissions::EditProject},
    {"DeleteProject", "permission-delete-project", &domain::project::Permissions::DeleteProject},
    {"EditPermissions", "permission-edit-permissions", &domain::project::Permissions::EditPermissions},
    {"DisplayProject", "permission-display-project", &domain::project::Permissions::DisplayProject},
}};

// The role whose changes only the owner makes.
inline constexpr std::string_view kOwnerRole = "Owner";

// The caller of a write as one project sees them: owner or not, and the
// flags of their membership. Refers to the request, which it must not
// outlive.
class Actor {
 public:
  // user may be null (a visitor).
  Actor(const domain::project::Project& p, const domain::user::User* user, const platform::http::Request& r);

  bool IsOwner() const { return owner_; }
  const domain::project::Permissions& Held() const { return held_; }

  // UnauthorizedAccess unless the caller holds the flag.
  void Require(domain::project::Flag flag) const;
  // UnauthorizedAccess unless the caller is the owner or holds the flag.
  void RequireOwnerOr(domain::project::Flag flag) const;
  // Whether the caller is the owner or holds every flag of granted.
  bool MayGive(const domain::project::Permissions& granted) const;
  // 403 unless MayGive(granted).
  void CheckGrant(const domain::project::Permissions& granted) const;
  // 403 unless MayGive(the role's permissions): a role is deleted only by
  // who could give it.
  void CheckMayDelete(const domain::project::Role& role) const;
  // 403 unless the caller is the owner, for the Owner role.
  void CheckMayChange(const domain::project::RoleName& role) const;

 private:
  const platform::http::Request* r_;
  bool owner_;
  domain::project::Permissions held_;
};

// The start of a write of roles or memberships: the request's entities,
// once it carries a project (else Entities.Err()) and the caller (a visitor
// too, who holds no flag) passes check on the request's copy of the
// project. Nothing of the request is read before.
ContextEntities StartAccessWrite(const platform::http::Request& r, const std::function<void(const Actor&)>& check);

// Makes the change on the project as stored (ProjectAccessUpdater), handing
// it the caller as that project sees them, and refuses it when it leaves
// the project without a member who edits permissions. A refusal thrown by
// change or by that check leaves everything as it was; a project gone
// meanwhile is the 404 of a project that does not exist.
void ChangeAccess(const ProjectAccessUpdater& store, const ContextEntities& e, const platform::http::Request& r,
                  const std::function<void(domain::project::Project&, const Actor&)>& change);

// 409 when the project had a member who holds EditPermissions before the
// change and has none after it.
void CheckKeepsPermissionEditor(const domain::project::Project& before, const domain::project::Project& after,
                                const platform::http::Request& r);

// The form field of a member write, JSON text of a list of names or of one
// name. A field that is missing or holds anything else is the 400 "failed
// membership" with the write's message.
std::vector<std::string> NamesField(const platform::http::Request& r, std::string_view field, std::string_view message);
std::string NameField(const platform::http::Request& r, std::string_view field, std::string_view message);

// The "failed membership" answer of a member write, on the request's error
// page.
[[noreturn]] void RefuseMembership(const platform::http::Request& r, int status, std::string_view message,
                                   std::string_view log);

// The user of the name; a name no user has is the 400 "failed membership"
// with the write's message and the log.
domain::user::User KnownUser(const middleware::UserRetriever& users, const std::string& name,
                             const platform::http::Request& r, std::string_view message, std::string_view log);

}  // namespace vrn::web::handler
