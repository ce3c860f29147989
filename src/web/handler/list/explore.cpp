// The explore lists of projects, users and groups, outside any project.

#include <memory>
#include <utility>
#include <vector>

#include "domain/group/group.h"
#include "domain/project/project.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "web/context/records.h"
#include "web/handler/handler.h"
#include "web/handler/list/list.h"
#include "web/handler/registration.h"

namespace vrn::web::handler::list {

namespace http = platform::http;
using domain::group::Group;
using domain::project::Project;
using domain::user::User;

namespace {

// Fragment request or not, the explore pages come whole.
void printExplore(const Page& page, std::string_view file, http::Answer& w, const http::Request& r) {
  page.PrintFull(w, r, Frame::SideBar, {file});
}

// What the caller may see of the users: public profiles and the caller's
// own, with the address only where its user made it public.
std::vector<User> shownUsers(std::vector<User> users, const User* caller) {
  // A visitor has no caller record and so no profile of their own; the null test has to come
  // before the name is read.
  const auto own = [&](const User& u) { return caller != nullptr && caller->Name == u.Name; };
  // Hidden profiles are removed whole, whatever their address setting says. The loop below then
  // only has to blank addresses among the profiles that stay.
  std::erase_if(users, [&](const User& u) { return !u.IsShownPublic && !own(u); });
  for (User& u : users) {
    if (!u.IsEmailPublic && !own(u)) u.Email.clear();
  }
  return users;
}

// A visibility that is neither public nor internal falls to the default and shows the group to
// administrators alone, so a value added later stays hidden from others until it gets a case here.
bool mayShow(const Group& g, const User* caller) {
  switch (g.Visibility) {
    case domain::visibility::Public:
      return true;
    case domain::visibility::Internal:
      return caller != nullptr;
    default:
      return caller != nullptr && caller->IsAdmin;
  }
}

}  // namespace

http::Handler ProjectsGet(ExploreStores stores) {
  return [p = std::move(stores.Projects), accounts = std::move(stores.Accounts)](http::Answer& w, http::Request& r) {
    Page page = StartPage(r);
    // Points into page and must not outlive it. It is null for a visitor, who gets the public
    // projects instead of the list made for an account.
    const User* user = page.Entities.User.get();
    std::vector<Project> projects = user ? p->ListForActor(user->ID()) : p->ListPublic();
    // The tokens are cleared before the view for the template is built, so that they do not reach
    // the page, not even for a project's owner.
    for (Project& project : projects) project.Token.clear();
    page.Context.With("Projects", context::View(projects));
    if (user == nullptr && projects.empty()) {
      page.Context.With("FirstAccount", RegistrationFor(nullptr, *accounts) == Registration::FirstAccount);
    }
    printExplore(page, "explore/list-projects", w, r);
  };
}

http::Handler UsersGet(std::shared_ptr<const UserLister> u) {
  return [u = std::move(u)](http::Answer& w, http::Request& r) {
    Page page = StartPage(r);
    const std::vector<User> users = shownUsers(u->List(), page.Entities.User.get());
    page.Context.With("Users", context::View(users));
    printExplore(page, "explore/list-users", w, r);
  };
}

http::Handler GroupsGet(std::shared_ptr<const GroupLister> g) {
  return [g = std::move(g)](http::Answer& w, http::Request& r) {
    Page page = StartPage(r);
    std::vector<Group> groups = g->List();
    // Filtering comes before the view is built, so the template is never given a group that the
    // caller may not see.
    std::erase_if(groups, [&](const Group& group) { return !mayShow(group, page.Entities.User.get()); });
    page.Context.With("Groups", context::View(groups));
    printExplore(page, "explore/list-groups", w, r);
  };
}

}  // namespace vrn::web::handler::list
