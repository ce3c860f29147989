#pragma once
// The sixteen permission flags of a role, in six groups and one fixed order:
// the order of the roles table's columns, of a role's JSON (one flat object)
// and of the page context's permissions. Every flag can be read directly on
// Permissions.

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

}  // namespace vrn::domain::project
