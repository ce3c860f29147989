#include "domain/project/project.h"
#include "platform/text/text.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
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

// The parts of a project read in part, shared by its copies: each read
// from the source when first asked for, then kept. A read that fails is
// tried again at the next ask.
class Project::Deferred {
 public:
  explicit Deferred(std::shared_ptr<const PartsSource> source) : source_(std::move(source)) {}

  const std::map<std::string, Version>& Versions() const {
    return once(versions_, [&] { return source_->ReadVersions(); });
  }
  const std::vector<Label>& Labels() const {
    return once(labels_, [&] { return source_->ReadLabels(); });
  }
  const Access& Members() const {
    return once(access_, [&] { return source_->ReadAccess(); });
  }

 private:
  // A part once read is never replaced, so its reference outlives the lock.
  template <class T, class Read>
  const T& once(std::optional<T>& part, const Read& read) const {
    std::lock_guard lock(mu_);
    if (!part) part.emplace(read());
    return *part;
  }

  std::shared_ptr<const PartsSource> source_;
  mutable std::mutex mu_;
  mutable std::optional<std::map<std::string, Version>> versions_;
  mutable std::optional<std::vector<Label>> labels_;
  mutable std::optional<Access> access_;
};

Project::Project() : versions_(std::in_place), labels_(std::in_place), members_(std::in_place), roles_(std::in_place) {}

const std::map<std::string, Version>& Project::Versions() const { return versions_ ? *versions_ : deferred_->Versions(); }
std::map<std::string, Version>& Project::EditVersions() {
  if (!versions_) versions_ = deferred_->Versions();
  return *versions_;
}

const std::vector<Label>& Project::Labels() const { return labels_ ? *labels_ : deferred_->Labels(); }
std::vector<Label>& Project::EditLabels() {
  if (!labels_) labels_ = deferred_->Labels();
  return *labels_;
}

const std::map<id::ActorID, UserMembership>& Project::UserMembers() const {
  return members_ ? *members_ : deferred_->Members().UserMembers;
}
std::map<id::ActorID, UserMembership>& Project::EditUserMembers() {
  if (!members_) members_ = deferred_->Members().UserMembers;
  caller_.reset();
  return *members_;
}

const std::map<RoleName, Role>& Project::Roles() const { return roles_ ? *roles_ : deferred_->Members().Roles; }
std::map<RoleName, Role>& Project::EditRoles() {
  if (!roles_) roles_ = deferred_->Members().Roles;
  caller_.reset();
  return *roles_;
}

void Project::ReadPartsFrom(std::shared_ptr<const PartsSource> source, std::optional<CallerAccess> caller) {
  deferred_ = std::make_shared<const Deferred>(std::move(source));
  caller_ = std::move(caller);
  versions_.reset();
  labels_.reset();
  members_.reset();
  roles_.reset();
}

const CallerAccess* Project::callerAccess(const user::User* u) const {
  return caller_ && u != nullptr && caller_->User == u->ID() ? &*caller_ : nullptr;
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
  if (const CallerAccess* caller = callerAccess(u)) return caller->Membership ? caller->Role : std::nullopt;
  const auto member = UserMembers().find(u->ID());
  if (member == UserMembers().end()) return std::nullopt;
  const auto role = Roles().find(member->second.Role);
  if (role == Roles().end()) return std::nullopt;
  return role->second;
}

bool Project::IsMember(const user::User* u) const {
  if (u == nullptr) return false;
  if (const CallerAccess* caller = callerAccess(u)) return caller->Membership.has_value();
  return UserMembers().contains(u->ID());
}

bool Project::IsOwner(const user::User* u) const { return u != nullptr && Owner.Actor() == u->Name; }

bool Project::HasMemberWith(Flag flag) const {
  return std::any_of(UserMembers().begin(), UserMembers().end(), [&](const auto& member) {
    const auto role = Roles().find(member.second.Role);
    return role != Roles().end() && role->second.Permissions.*flag;
  });
}

void Project::AddMember(const id::ActorID& member, const RoleName& role) {
  EditUserMembers().insert_or_assign(member, NewUserMembership(member, role));
}

void Project::RemoveMember(const user::User& u) { EditUserMembers().erase(u.ID()); }

bool Project::UpdateMember(const user::User& u, const RoleName& role) {
  auto& members = EditUserMembers();
  const auto member = members.find(u.ID());
  if (member == members.end()) return false;
  member->second = member->second.UpdateRole(role);
  return true;
}

std::optional<Label> Project::GetLabelByName(std::string_view name) const {
  const auto& labels = Labels();
  const auto label = std::find_if(labels.begin(), labels.end(), [&](const Label& l) { return l.Name == name; });
  if (label == labels.end()) return std::nullopt;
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
  p.EditRoles() = DefaultRoles();
  return p;
}

UserMembership NewUserMembership(id::ActorID user, RoleName role) {
  return UserMembership{std::move(user), std::move(role), Time::NowRoundedToSecond()};
}

}  // namespace vrn::domain::project
