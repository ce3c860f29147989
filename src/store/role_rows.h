#pragma once
// The roles of a project, one project_roles row each with its sixteen
// permission flags. A project save brings the rows into line with the
// project's roles by name; a kept role keeps its row id, and every flag is
// written, so that a flag turned off is stored as false.
//
// Every function runs on the caller's querier.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

struct projectRoleRow {
  int64_t Id = 0;
  int64_t ProjectID = 0;
  std::string Name;
  // The permission flags, one column each, in the order of Permissions.
  bool DisplayProject = false;
  bool Execute = false;
  bool CreateCase = false;
  bool EditCase = false;
  bool DeleteCase = false;
  bool DuplicateCase = false;
  bool AssignCase = false;
  bool CreateSequence = false;
  bool EditSequence = false;
  bool DeleteSequence = false;
  bool DuplicateSequence = false;
  bool AssignSequence = false;
  bool EditMembers = false;
  bool EditProject = false;
  bool DeleteProject = false;
  bool EditPermissions = false;
  friend bool operator==(const projectRoleRow&, const projectRoleRow&) = default;
};

const platform::mapper::Table<projectRoleRow>& projectRolesTable();

domain::project::Role projectRoleFromRow(const projectRoleRow& row);
// The row of a role, with id 0 and project id 0.
projectRoleRow rowFromProjectRole(const domain::project::Role& role);

// A project's role rows, by name in ascending byte order.
std::vector<projectRoleRow> listProjectRoleRowsForProject(platform::mapper::Querier& q, int64_t projectRowID);
// The roles of many projects in one query, by project row id.
std::map<int64_t, std::map<domain::project::RoleName, domain::project::Role>> listProjectRolesForProjects(
    platform::mapper::Querier& q, const std::vector<int64_t>& projectRowIDs);

void saveProjectRoles(platform::mapper::Querier& q, int64_t projectRowID,
                      const std::map<domain::project::RoleName, domain::project::Role>& roles);

}  // namespace vrn::store
