// The change of a member's role.

#include <string>
#include <utility>

#include "web/errors/errors.h"
#include "web/handler/access.h"
#include "web/handler/update/project.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
using domain::project::Permissions;
using domain::project::Project;
using domain::project::RoleName;

namespace {

constexpr std::string_view kMessage = "We were unable to update the role of this user.";

[[noreturn]] void refuseOwner(const http::Request& r) {
  throw errors::ConstructStd(400, "change role of owner", "You are not allowed to change the role of the owner",
                             nullptr)
      .WithLog("Tried to change role of owner.")
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

}  // namespace

http::Handler MemberUpdate(MemberStores stores) {
  return [users = std::move(stores.Users), projects = std::move(stores.Projects)](http::Answer& w, http::Request& r) {
    // A first check against the project the request loaded, so that a user without the permission
    // is turned away before the fields are read or the member is looked up.
    const ContextEntities e = StartAccessWrite(r, [](const Actor& a) { a.Require(&Permissions::EditPermissions); });
    const std::string member = NameField(r, "member", kMessage);
    const RoleName role(NameField(r, "role", kMessage));
    const domain::user::User user =
        KnownUser(*users, member, r, kMessage, "Unable to get the user with id " + member + "!");
    // The owner is refused before the store is asked to change anything, whichever role was sent,
    // even one the project does not have.
    if (e.Project->IsOwner(&user)) refuseOwner(r);
    // Permission and role are judged again on the project that ChangeAccess hands in, which is the
    // one being changed, rather than on the request's copy in e.
    ChangeAccess(*projects, e, r, [&](Project& p, const Actor& actor) {
      actor.Require(&Permissions::EditPermissions);
      // The role must be found before its flags are read below; an unknown name leaves through the
      // 400.
      const auto granted = p.Roles().find(role);
      if (granted == p.Roles().end()) {
        RefuseMembership(r, 400, kMessage, "no role with the name " + role.String() + " in project");
      }
      // The check covers all flags of the role, not just those the member would gain by it.
      actor.CheckGrant(granted->second.Permissions);
      // Only a member changes role here: adding is a write of its own.
      if (!p.UpdateMember(user, role)) {
        RefuseMembership(r, 404, "The user is no member of the project.", member + " is no member of the project.");
      }
    });
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::update
