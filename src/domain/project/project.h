#pragma once
// Projects with their SUT versions, labels, memberships and roles, and the
// rule of access: GetPermissions gives a user's sixteen flags in a project.
// The operations change the project they are called on; storing the change
// is the caller's business.

#include "domain/id/id.h"
#include "domain/project/permissions.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/jsonform/jsonform.h"
#include "platform/timeutil/time.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vrn::domain::project {

// A variant of a SUT version, identified by its name within its version.
struct Variant {
  std::string Name;
  bool operator==(const Variant&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
  }
};

// A version of the system under test, identified by its name within its project.
struct Version {
  std::string Name;
  std::vector<Variant> Variants;
  bool operator==(const Version&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Variants", s.Variants);
  }
};

struct Label {
  std::string Name;
  std::string Description;
  std::string Color;  // one of color::LabelColors
  bool operator==(const Label&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Description", s.Description);
    v("Color", s.Color);
  }
};

// The name of a role; written as its text.
class RoleName {
 public:
  RoleName() = default;
  explicit RoleName(std::string name) : name_(std::move(name)) {}
  const std::string& String() const { return name_; }
  friend bool operator==(const RoleName&, const RoleName&) = default;
  friend std::strong_ordering operator<=>(const RoleName&, const RoleName&) = default;

 private:
  std::string name_;
};
// The longest role name that a write stores, in bytes.
inline constexpr std::size_t kMaxRoleNameBytes = 64;
void WriteJSON(platform::jsonform::Writer& w, const RoleName& r);
void ReadJSON(const platform::jsonform::Node& n, RoleName& r);
std::string JSONKey(const RoleName& r);
void ReadJSONKey(std::string_view text, RoleName& r);

struct Role {
  RoleName Name;
  project::Permissions Permissions;
  bool operator==(const Role&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Permissions", s.Permissions);
  }
};

struct UserMembership {
  id::ActorID User;
  RoleName Role;
  platform::timeutil::Time MemberSince;

  // A copy with the other role.
  UserMembership UpdateRole(RoleName role) const;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("User", s.User);
    v("Role", s.Role);
    v("MemberSince", s.MemberSince);
  }
};

// What the read of a project found of one user, its caller: their
// membership and the role it names, when the project has that role.
struct CallerAccess {
  id::ActorID User;
  std::optional<UserMembership> Membership;
  std::optional<project::Role> Role;
};

// The members of a project with its roles, read together so that every
// membership names a role of the same read.
struct Access {
  std::map<id::ActorID, UserMembership> UserMembers;
  std::map<RoleName, Role> Roles;
};

// Where a project read in part finds the rest of itself: the store that
// read it, at the time a part is first asked for. Failures are exceptions.
class PartsSource {
 public:
  virtual ~PartsSource() = default;
  virtual std::map<std::string, Version> ReadVersions() const = 0;
  virtual std::vector<Label> ReadLabels() const = 0;
  virtual Access ReadAccess() const = 0;
};

// A project: its own fields, and its parts (SUT versions, labels, members,
// roles). A project is held whole, or read in part (ReadPartsFrom): then
// each part is read when first asked for, once for the project and all its
// copies, which share what was read; a copy that changes a part changes its
// own.
class Project {
 public:
  std::string Name;
  std::string Description;
  std::string Image;  // the image file below the base path; empty when there is none
  visibility::Visibility Visibility{};
  platform::timeutil::Time CreationDate;
  id::ActorID Owner;
  std::string Token;  // for the continuous-integration endpoint

  Project();

  id::ProjectID ID() const { return id::ProjectID(Owner, Name); }

  // The parts. Of a project read in part, each is read when first asked for.
  const std::map<std::string, Version>& Versions() const;
  const std::vector<Label>& Labels() const;
  const std::map<id::ActorID, UserMembership>& UserMembers() const;
  const std::map<RoleName, Role>& Roles() const;
  // The same parts to change: this copy's own, taken from what was read.
  std::map<std::string, Version>& EditVersions();
  std::vector<Label>& EditLabels();
  std::map<id::ActorID, UserMembership>& EditUserMembers();
  std::map<RoleName, Role>& EditRoles();

  // Makes this a project read in part: the parts it holds are dropped, and
  // source reads each when it is first asked for. caller is what the read
  // of the project found of the request's user; GetPermissions, GetRole and
  // IsMember answer for that user from it without reading the members,
  // until a copy changes its members or roles.
  void ReadPartsFrom(std::shared_ptr<const PartsSource> source, std::optional<CallerAccess> caller);

  // The flags of u (nullptr: an anonymous request). Members get their role's
  // flags; others may only display a public project, and signed-in users an
  // internal one. A member whose role the project lacks counts as no member.
  project::Permissions GetPermissions(const user::User* u) const;
  // The role of u's membership, if u is a member and the project has the role.
  std::optional<Role> GetRole(const user::User* u) const;
  // Whether u holds a membership, whatever its role.
  bool IsMember(const user::User* u) const;
  // Only a user owner: a project owned by a group is owned by no user.
  bool IsOwner(const user::User* u) const;
  // Whether some member's role (one the project has) holds the flag.
  bool HasMemberWith(Flag flag) const;

  // Makes member a member with the role, since now, replacing any membership.
  void AddMember(const id::ActorID& member, const RoleName& role);
  void RemoveMember(const user::User& u);
  // Changes the role of u's membership and keeps its date. False, and no
  // change, when u is no member.
  [[nodiscard]] bool UpdateMember(const user::User& u, const RoleName& role);

  // The first label of exactly that name.
  std::optional<Label> GetLabelByName(std::string_view name) const;

  // Every field, the parts too: what a project's JSON holds.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Description", s.Description);
    v("Image", s.Image);
    v("Visibility", s.Visibility);
    v("CreationDate", s.CreationDate);
    v("Owner", s.Owner);
    v("Token", s.Token);
    if constexpr (std::is_const_v<Self>) {
      v("Versions", s.Versions());
      v("Labels", s.Labels());
      v("UserMembers", s.UserMembers());
      v("Roles", s.Roles());
    } else {
      v("Versions", s.EditVersions());
      v("Labels", s.EditLabels());
      v("UserMembers", s.EditUserMembers());
      v("Roles", s.EditRoles());
    }
  }

 private:
  class Deferred;

  // The caller's membership, when the read of the project says it.
  const CallerAccess* callerAccess(const user::User* u) const;

  std::shared_ptr<const Deferred> deferred_;  // null: a project held whole
  std::optional<CallerAccess> caller_;
  // The parts this copy holds: all of a project held whole, and those that
  // a copy of a project read in part took to change.
  std::optional<std::map<std::string, Version>> versions_;
  std::optional<std::vector<Label>> labels_;
  std::optional<std::map<id::ActorID, UserMembership>> members_;
  std::optional<std::map<RoleName, Role>> roles_;
};

// Every one of the sixteen flags set.
Permissions AllPermissions();

// The roles every new project starts with: Owner, Supervisor, Manager, Tester.
const std::map<RoleName, Role>& DefaultRoles();

// Name and description trimmed, made now (rounded to the second), with a
// fresh token and the default roles. Throws std::system_error when the
// system's random source fails: no project gets a weak token.
Project NewProject(std::string_view name, const id::ActorID& owner, std::string_view description,
                   visibility::Visibility vis);

UserMembership NewUserMembership(id::ActorID user, RoleName role);

}  // namespace vrn::domain::project
