// Adding members to a project.

#include "web/handler/creation/members.h"

#include <string>
#include <utility>
#include <vector>

#include "web/handler/access.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
using domain::project::Permissions;
using domain::project::Project;
using domain::project::RoleName;

namespace {

constexpr std::string_view kMessage = "We were unable to add the requested user as a member to the project.";

}  // namespace

// The stores are moved into the closure, so the returned handler keeps them for each request.
// Users are looked up before ChangeAccess is called, so an unknown name ends the request before
// the project is worked on.
http::Handler MemberPut(MemberStores stores) {
  return [users = std::move(stores.Users), projects = std::move(stores.Projects)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartAccessWrite(r, [](const Actor& a) { a.Require(&Permissions::EditMembers); });
    const std::vector<std::string> names = NamesField(r, "members", kMessage);
    const std::vector<std::string> roles = NamesField(r, "roles", kMessage);
    // The loop below reads roles[i] for each name, so this check keeps the index in range. Three
    // roles for two names pass, and the third stays unread.
    if (roles.size() < names.size()) RefuseMembership(r, 400, kMessage, "amount of sent roles is invalid");
    std::vector<domain::user::User> added;
    for (const std::string& name : names) {
      added.push_back(KnownUser(*users, name, r, kMessage,
                                "Unable to add the user with id " + name + " as a member to the project!"));
    }
    ChangeAccess(*projects, e, r, [&](Project& p, const Actor& actor) {
      // EditMembers is asked at the start, before the fields are read, and again here of the actor
      // that comes with the project being changed.
      actor.Require(&Permissions::EditMembers);
      for (std::size_t i = 0; i < added.size(); ++i) {
        const domain::user::User& user = added[i];
        // p already holds the members of earlier rounds, so a name sent twice is refused on its
        // second turn.
        if (p.UserMembers().contains(user.ID())) {
          RefuseMembership(r, 400, "The user is a member of the project already.",
                           user.Name + " is a member of the project already.");
        }
        const auto role = p.Roles().find(RoleName(roles[i]));
        if (role == p.Roles().end())
          RefuseMembership(r, 400, kMessage, "no role with the name " + roles[i] + " in project");
        // The grant is checked before AddMember, so a role the actor may not give never reaches p.
        actor.CheckGrant(role->second.Permissions);
        p.AddMember(user.ID(), role->first);
      }
    });
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::creation
