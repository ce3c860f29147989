#include "domain/project/project.h"
#include "platform/text/text.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vrn::domain::project {
namespace {

using platform::timeutil::Time;

// What a viewer without a role may do.
Permissions displayPermissions() {
  Permissions p;
  p.DisplayProject = true;
  return p;
}

std::map<RoleName, Role> makeDefaultRoles() {
  Permissions manager = AllPermissions();
  manager.DuplicateSequence = false;
  manager.EditProject = false;
  manager.DeleteProject = false;
  manager.EditPermissions = false;
  Permissions tester;
  tester.DisplayProject = true;
  tester.Execute = true;

  std::map<RoleName, Role> roles;
  for (const auto& [name, permissions] : {std::pair{"Owner", AllPermissions()}, std::pair{"Supervisor", AllPermissions()},
                                          std::pair{"Manager", manager}, std::pair{"Tester", tester}}) {
    roles[RoleName(name)] = Role{RoleName(name), permissions};
  }
  return roles;
}

// 32 lower-case hexadecimal digits from sixteen bytes of the system's
// cryptographic random source.
std::string createToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading random bytes for a project token");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

}  // namespace

void WriteJSON(platform::jsonform::Writer& w, const RoleName& r) { w.String(r.String()); }
void ReadJSON(const platform::jsonform::Node& n, RoleName& r) {
  if (!n.IsNull()) r = RoleName(n.String());
}
std::string JSONKey(const RoleName& r) { return r.String(); }
void ReadJSONKey(std::string_view text, RoleName& r) { r = RoleName(std::string(text)); }

UserMembership UserMembership::UpdateRole(RoleName role) const {
  UserMembership m = *this;
  m.Role = std::move(role);
  return m;
}

Permissions Project::GetPermissions(const user::User* u) const {
  if (Visibility != visibility::Public && Visibility != visibility::Internal && Visibility != visibility::Private) {
    return {};
  }
  if (const auto role = GetRole(u)) return role->Permissions;
  if (Visibility == visibility::Public) return displayPermissions();
  if (Visibility == visibility::Internal && u != nullptr) return displayPermissions();
  return {};
}

std::optional<Role> Project::GetRole(const user::User* u) const {
  if (u == nullptr) return std::nullopt;
  const auto member = UserMembers.find(u->ID());
  if (member == UserMembers.end()) return std::nullopt;
  const auto role = Roles.find(member->second.Role);
  if (role == Roles.end()) return std::nullopt;
  return role->second;
}

bool Project::IsOwner(const user::User* u) const { return u != nullptr && Owner.Actor() == u->Name; }

bool Project::HasMemberWith(Flag flag) const {
  return std::any_of(UserMembers.begin(), UserMembers.end(), [&](const auto& member) {
    const auto role = Roles.find(member.second.Role);
    return role != Roles.end() && role->second.Permissions.*flag;
  });
}

void Project::AddMember(const id::ActorID& member, const RoleName& role) {
  UserMembers.insert_or_assign(member, NewUserMembership(member, role));
}

void Project::RemoveMember(const user::User& u) { UserMembers.erase(u.ID()); }

bool Project::UpdateMember(const user::User& u, const RoleName& role) {
  const auto member = UserMembers.find(u.ID());
  if (member == UserMembers.end()) return false;
  member->second = member->second.UpdateRole(role);
  return true;
}

std::optional<Label> Project::GetLabelByName(std::string_view name) const {
  const auto label = std::find_if(Labels.begin(), Labels.end(), [&](const Label& l) { return l.Name == name; });
  if (label == Labels.end()) return std::nullopt;
  return *label;
}

Permissions AllPermissions() {
  Permissions p;
  auto setFlag = [](std::string_view, bool& flag) { flag = true; };
  Permissions::Fields(p, setFlag);
  return p;
}

const std::map<RoleName, Role>& DefaultRoles() {
  static const std::map<RoleName, Role> roles = makeDefaultRoles();
  return roles;
}

Project NewProject(std::string_view name, const id::ActorID& owner, std::string_view description,
                   visibility::Visibility vis) {
  Project p;
  p.Name = platform::text::Trim(name);
  p.Description = platform::text::Trim(description);
  p.Visibility = vis;
  p.CreationDate = Time::NowRoundedToSecond();
  p.Owner = owner;
  p.Token = createToken();
  p.Roles = DefaultRoles();
  return p;
}

UserMembership NewUserMembership(id::ActorID user, RoleName role) {
  return UserMembership{std::move(user), std::move(role), Time::NowRoundedToSecond()};
}

}  // namespace vrn::domain::project
