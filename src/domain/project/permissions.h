#pragma once
// The sixteen permission flags of a role, in six groups and one fixed order:
// the order of the roles table's columns, of a role's JSON (one flat object)
// and of the page context's permissions. Every flag can be read directly on
// Permissions.

#include <array>

namespace vrn::domain::project {

struct DisplayPermissions {
  bool DisplayProject = false;
  bool operator==(const DisplayPermissions&) const = default;
};
struct ExecutionPermissions {
  bool Execute = false;
  bool operator==(const ExecutionPermissions&) const = default;
};
struct CasePermissions {
  bool CreateCase = false;
  bool EditCase = false;
  bool DeleteCase = false;
  bool DuplicateCase = false;
  bool AssignCase = false;
  bool operator==(const CasePermissions&) const = default;
};
struct SequencePermissions {
  bool CreateSequence = false;
  bool EditSequence = false;
  bool DeleteSequence = false;
  bool DuplicateSequence = false;
  bool AssignSequence = false;
  bool operator==(const SequencePermissions&) const = default;
};
struct MemberPermissions {
  bool EditMembers = false;
  bool operator==(const MemberPermissions&) const = default;
};
struct SettingsPermissions {
  bool EditProject = false;
  bool DeleteProject = false;
  bool EditPermissions = false;
  bool operator==(const SettingsPermissions&) const = default;
};

struct Permissions : DisplayPermissions,
                     ExecutionPermissions,
                     CasePermissions,
                     SequencePermissions,
                     MemberPermissions,
                     SettingsPermissions {
  bool operator==(const Permissions&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("DisplayProject", s.DisplayProject);
    v("Execute", s.Execute);
    v("CreateCase", s.CreateCase);
    v("EditCase", s.EditCase);
    v("DeleteCase", s.DeleteCase);
    v("DuplicateCase", s.DuplicateCase);
    v("AssignCase", s.AssignCase);
    v("CreateSequence", s.CreateSequence);
    v("EditSequence", s.EditSequence);
    v("DeleteSequence", s.DeleteSequence);
    v("DuplicateSequence", s.DuplicateSequence);
    v("AssignSequence", s.AssignSequence);
    v("EditMembers", s.EditMembers);
    v("EditProject", s.EditProject);
    v("DeleteProject", s.DeleteProject);
    v("EditPermissions", s.EditPermissions);
  }
};

// One of the flags, such as &Permissions::EditMembers.
using Flag = bool Permissions::*;

// The sixteen flags in their fixed order.
inline constexpr std::array<Flag, 16> kFlags = {
    &Permissions::DisplayProject, &Permissions::Execute,        &Permissions::CreateCase,
    &Permissions::EditCase,       &Permissions::DeleteCase,     &Permissions::DuplicateCase,
    &Permissions::AssignCase,     &Permissions::CreateSequence, &Permissions::EditSequence,
    &Permissions::DeleteSequence, &Permissions::DuplicateSequence, &Permissions::AssignSequence,
    &Permissions::EditMembers,    &Permissions::EditProject,    &Permissions::DeleteProject,
    &Permissions::EditPermissions};

// Whether held has every flag that wanted has: what one may hand on.
inline bool Covers(const Permissions& held, const Permissions& wanted) {
  for (const Flag f : kFlags) {
    if (wanted.*f && !(held.*f)) return false;
  }
  return true;
}

}  // namespace vrn::domain::project
