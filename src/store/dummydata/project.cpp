/*
 * Builds the two sample projects and the pieces they are made of: roles, labels, SUT versions and
 * members. The project builders take the finished role map and user list from the caller and fill
 * a Project through its Edit accessors, while small helpers make labels and memberships anew on
 * each call. Memberships refer to roles by name, and the names used here are keys that sampleRoles
 * puts into its map. One list of members serves both the search project and sampleUserMembers,
 * which pass different clocks.
 */
#include <initializer_list>
#include <string>

#include "domain/visibility/visibility.h"
#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

using domain::id::ActorID;
using domain::project::Label;
using domain::project::Permissions;
using domain::project::Project;
using domain::project::Role;
using domain::project::RoleName;
using domain::project::UserMembership;
using domain::project::Variant;
using domain::project::Version;
using domain::test::SUTVersions;
using domain::user::PasswordUser;

namespace {

// Flags that are not listed keep the value a default Permissions gives them.
Permissions permissions(std::initializer_list<bool Permissions::*> flags) {
  Permissions p;
  for (bool Permissions::*flag : flags) p.*flag = true;
  return p;
}

Version version(const std::string& name, std::initializer_list<const char*> variants) {
  Version v{name, {}};
  for (const char* variant : variants) v.Variants.push_back(Variant{variant});
  return v;
}

// Functions, not globals: the world is built while the globals are.
Label highPriority() { return {"High Priority", "This test has a high priority", "ff0000"}; }
Label lowPriority() { return {"Low Priority", "This test has a low priority", "ff7b00"}; }

// The same label without its colour.
Label uncoloured(Label l) {
  l.Color.clear();
  return l;
}

// The memberships of a project: users by their number, from 1.
std::map<ActorID, UserMembership> members(const std::vector<PasswordUser>& users,
                                          std::initializer_list<std::pair<int, const char*>> roles,
                                          platform::timeutil::Time (*since)()) {
  std::map<ActorID, UserMembership> out;
  for (const auto& [number, role] : roles) {
    // Numbers start at 1 and the vector at 0, so number 3 reads users[2]. The index is not
    // checked: a number must lie between 1 and users.size().
    const ActorID id = users[number - 1].ID();
    // The clock is read once per member, so two stamps of one project can differ. A number listed
    // twice would keep its last role.
    out[id] = UserMembership{id, RoleName(role), since()};
  }
  return out;
}

// A constant expression, so it is ready before the sample globals, whose initialisation reads it,
// are built.
constexpr std::initializer_list<std::pair<int, const char*>> kSearchMembers = {
    {1, "Supervisor"}, {2, "Supervisor"}, {3, "Tester"}, {4, "Manager"}};

}  // namespace

RoleMap sampleRoles() {
  const Permissions all = domain::project::AllPermissions();
  // A manager starts from the full set and loses four rights, so a permission added to
  // AllPermissions reaches managers too unless it is cleared here.
  Permissions manager = all;
  manager.EditMembers = manager.EditProject = manager.DeleteProject = manager.EditPermissions = false;
  const Permissions tester = permissions({&Permissions::DisplayProject, &Permissions::Execute});
  RoleMap roles;
  for (const auto& [name, flags] : {std::pair{"Supervisor", all}, std::pair{"Manager", manager},
                                    std::pair{"Tester", tester}}) {
    roles[RoleName(name)] = Role{RoleName(name), flags};
  }
  return roles;
}

SUTVersions sampleVrnVariants() {
  // Each key repeats its version's name. Desktop and Mobile differ only in the middle variant, rc1
  // against rc2.
  return {{"Desktop", version("Desktop", {"v0.9.0", "v1.0.0-rc1", "v1.0.0-rc4"})},
          {"Mobile", version("Mobile", {"v0.9.0", "v1.0.0-rc2", "v1.0.0-rc4"})}};
}

SUTVersions searchEngineVersions() {
  return {{"Desktop", version("Desktop", {"v512", "v777", "v902", "v1018"})},
          {"Android", version("Android", {"0.8.0", "4.4.0", "4.4.1", "5.3.1"})},
          {"iOS", version("iOS", {"0.22.0", "7.5.0.0", "7.5.2.0"})}};
}

Project sampleSearchProject(const domain::user::User& owner, const RoleMap& roles,
                            const std::vector<PasswordUser>& users) {
  Project p;
  p.Name = kSearchEngine;
  p.Description = std::string("Tests of the web search engine ") + kSearchEngine + ".";
  p.Visibility = domain::visibility::Public;
  p.Owner = owner.ID();
  p.EditVersions() = searchEngineVersions();
  p.EditLabels() = {highPriority(), lowPriority(), Label{"Do Later", "This test are to be done later", "ffc107"},
              Label{"Ignore", "Ignore these tests", "b10dff"}, Label{"Blue label", "This is a blue label", "007bff"}};
  p.EditRoles() = roles;
  p.EditUserMembers() = members(users, kSearchMembers, nowLocal);
  return p;
}

Project sampleVrnProject(const domain::user::User& owner, const RoleMap& roles, const SUTVersions& vrn,
                         const std::vector<PasswordUser>& users) {
  Project p;
  p.Name = "Verantis";
  p.Description = "Tests of this web application, Verantis.";
  p.Visibility = domain::visibility::Public;
  p.Owner = owner.ID();
  p.EditVersions() = vrn;
  // The first two labels of the search project with the colour cleared. highPriority and
  // lowPriority return new labels, so the other project's keep their colours.
  p.EditLabels() = {uncoloured(highPriority()), uncoloured(lowPriority())};
  p.EditRoles() = roles;
  p.EditUserMembers() = members(users, {{1, "Supervisor"}, {3, "Tester"}}, nowLocal);
  p.CreationDate = nowLocal();
  return p;
}

std::vector<Label> searchEngineCaseLabels() { return {highPriority(), lowPriority()}; }

std::map<ActorID, UserMembership> sampleUserMembers(const std::vector<PasswordUser>& users) {
  return members(users, kSearchMembers, nowUTC);
}

}  // namespace vrn::store::dummydata
