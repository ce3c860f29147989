// The member list of a project.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "domain/project/permissions.h"
#include "domain/user/user.h"
#include "web/context/records.h"
#include "web/handler/access.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/list/list.h"

namespace vrn::web::handler::list {

namespace http = platform::http;
using domain::project::Permissions;
using domain::user::User;

namespace {

// The project's roles that the caller may give a member, by name: the roles
// the member writes would take from them (Actor::MayGive).
std::map<std::string, bool> givableRoles(const domain::project::Project& p, const User* user,
                                         const http::Request& r) {
  const Actor actor(p, user, r);
  std::map<std::string, bool> out;
  for (const auto& [name, role] : p.Roles()) {
    if (actor.MayGive(role.Permissions)) out.emplace(name.String(), true);
  }
  return out;
}

// The users, in the lister's order, who are no members of the project.
std::vector<User> nonMembers(const domain::project::Project& p, std::vector<User> users) {
  std::erase_if(users, [&](const User& u) { return p.UserMembers().contains(u.ID()); });
  return users;
}

}  // namespace

http::Handler MembersGet(std::shared_ptr<const UserLister> ul) {
  return [ul = std::move(ul)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const domain::project::Project& p = page.Project();
    const User* user = page.Entities.User.get();
    // Only who may add members is told who could be added.
    const bool mayEdit = p.GetPermissions(user).EditMembers;
    const std::vector<User> candidates = mayEdit ? display::ShownUsers(nonMembers(p, ul->List())) : std::vector<User>{};
    page.Context.With("Project", display::ShownProject(p))
        .With("NonMembers", context::View(candidates))
        .With("Members", context::View(p.UserMembers()))
        .With("Owner", user != nullptr && p.Owner.Actor() == user->Name)
        .With("GivableRoles", context::View(givableRoles(p, user, r)));
    page.Print(w, r, Frame::Project, {"tab-project/members/members", "modal/add-member", "modal/remove-member"});
  };
}

}  // namespace vrn::web::handler::list
