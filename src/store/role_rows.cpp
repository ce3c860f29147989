/*
 * Converts project roles between the domain's Role and flat rows with one bool column per
 * permission, and reads and writes those rows. Loading finds rows by project id and passes them
 * through projectRoleFromRow; saving builds rows with rowFromProjectRole, stamps them with the
 * project id and hands them to SyncByName beside the stored ones. The table description and both
 * converters spell out the same flags by hand, so a new permission has to be added to the row
 * struct and to all three together.
 */
#include "store/role_rows.h"

#include "store/name_sync.h"
#include "store/row_sets.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::project::Role;
using domain::project::RoleName;

// Built on the first call and shared by all later ones. The columns are declared as ProjectID and
// Name, while the conditions and the sort order below write project_id and name.
const mapper::Table<projectRoleRow>& projectRolesTable() {
  static const auto t = mapper::Table<projectRoleRow>("ProjectRoles")
                            .Column("Id", &projectRoleRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &projectRoleRow::ProjectID)
                            .Column("Name", &projectRoleRow::Name)
                            .Column("DisplayProject", &projectRoleRow::DisplayProject)
                            .Column("Execute", &projectRoleRow::Execute)
                            .Column("CreateCase", &projectRoleRow::CreateCase)
                            .Column("EditCase", &projectRoleRow::EditCase)
                            .Column("DeleteCase", &projectRoleRow::DeleteCase)
                            .Column("DuplicateCase", &projectRoleRow::DuplicateCase)
                            .Column("AssignCase", &projectRoleRow::AssignCase)
                            .Column("CreateSequence", &projectRoleRow::CreateSequence)
                            .Column("EditSequence", &projectRoleRow::EditSequence)
                            .Column("DeleteSequence", &projectRoleRow::DeleteSequence)
                            .Column("DuplicateSequence", &projectRoleRow::DuplicateSequence)
                            .Column("AssignSequence", &projectRoleRow::AssignSequence)
                            .Column("EditMembers", &projectRoleRow::EditMembers)
                            .Column("EditProject", &projectRoleRow::EditProject)
                            .Column("DeleteProject", &projectRoleRow::DeleteProject)
                            .Column("EditPermissions", &projectRoleRow::EditPermissions);
  return t;
}

// The row's Id and ProjectID have no place in a Role and are dropped, so a caller that needs the
// project must take it from the row. A flag left out here would keep the default of Permissions
// whatever the column holds.
Role projectRoleFromRow(const projectRoleRow& row) {
  Role role;
  role.Name = RoleName(row.Name);
  domain::project::Permissions& p = role.Permissions;
  p.DisplayProject = row.DisplayProject;
  p.Execute = row.Execute;
  p.CreateCase = row.CreateCase;
  p.EditCase = row.EditCase;
  p.DeleteCase = row.DeleteCase;
  p.DuplicateCase = row.DuplicateCase;
  p.AssignCase = row.AssignCase;
  p.CreateSequence = row.CreateSequence;
  p.EditSequence = row.EditSequence;
  p.DeleteSequence = row.DeleteSequence;
  p.DuplicateSequence = row.DuplicateSequence;
  p.AssignSequence = row.AssignSequence;
  p.EditMembers = row.EditMembers;
  p.EditProject = row.EditProject;
  p.DeleteProject = row.DeleteProject;
  p.EditPermissions = row.EditPermissions;
  return role;
}

// Id and ProjectID stay 0 for the caller to fill in. A role "tester" with only Execute set gives
// {0, 0, "tester"} with Execute true and the other flags false. A flag left out here would be
// saved as false without any error.
projectRoleRow rowFromProjectRole(const Role& role) {
  projectRoleRow row;
  row.Name = role.Name.String();
  const domain::project::Permissions& p = role.Permissions;
  row.DisplayProject = p.DisplayProject;
  row.Execute = p.Execute;
  row.CreateCase = p.CreateCase;
  row.EditCase = p.EditCase;
  row.DeleteCase = p.DeleteCase;
  row.DuplicateCase = p.DuplicateCase;
  row.AssignCase = p.AssignCase;
  row.CreateSequence = p.CreateSequence;
  row.EditSequence = p.EditSequence;
  row.DeleteSequence = p.DeleteSequence;
  row.DuplicateSequence = p.DuplicateSequence;
  row.AssignSequence = p.AssignSequence;
  row.EditMembers = p.EditMembers;
  row.EditProject = p.EditProject;
  row.DeleteProject = p.DeleteProject;
  row.EditPermissions = p.EditPermissions;
  return row;
}

// Returns rows rather than roles because saveProjectRoles compares stored rows with wanted ones
// and needs their ids.
std::vector<projectRoleRow> listProjectRoleRowsForProject(mapper::Querier& q, int64_t projectRowID) {
  return q.Find(projectRolesTable(), {mapper::Eq("project_id", projectRowID)}, {mapper::Asc("name")});
}

std::map<int64_t, std::map<RoleName, Role>> listProjectRolesForProjects(mapper::Querier& q,
                                                                        const std::vector<int64_t>& projectRowIDs) {
  std::map<int64_t, std::map<RoleName, Role>> out;
  for (const auto& row : findRowsIn(q, projectRolesTable(), "project_id", projectRowIDs)) {
    // The outer entry is created by the first row of a project, so a project without roles has no
    // entry at all: look it up with find, not at. Should two rows share project and name, the
    // later one replaces the earlier.
    out[row.ProjectID][RoleName(row.Name)] = projectRoleFromRow(row);
  }
  return out;
}

// The stored name is role.Name; the map's key is not looked at. Each row gets its project id here,
// since the converter leaves it 0. The merge function ignores the stored row and returns the
// wanted one, whose Id is still 0, so keeping the id of a kept role is up to SyncByName.
void saveProjectRoles(mapper::Querier& q, int64_t projectRowID, const std::map<RoleName, Role>& roles) {
  std::vector<projectRoleRow> given;
  for (const auto& [name, role] : roles) {
    projectRoleRow row = rowFromProjectRole(role);
    row.ProjectID = projectRowID;
    given.push_back(std::move(row));
  }
  // Every flag of a kept role is the given one, false included.
  SyncByName(q, projectRolesTable(), listProjectRoleRowsForProject(q, projectRowID), std::move(given),
             [](const projectRoleRow&, const projectRoleRow& wanted) { return wanted; });
}

}  // namespace vrn::store
