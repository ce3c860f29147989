/*
 * Reads one project's versions, labels and access on demand. Each method calls a list function
 * made for many projects with a single row id and moves that entry out of the returned map;
 * indexing yields an empty part where the project has none.
 */
#include "store/project_parts.h"

#include "store/label_rows.h"
#include "store/project_members.h"
#include "store/role_rows.h"
#include "store/sut_version_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;

// The versions and their variants are two reads that must agree.
std::map<std::string, domain::project::Version> ProjectPartsSQL::ReadVersions() const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return std::move(listSUTVersionsForProjects(q, {project_})[project_]);
  });
}

std::vector<domain::project::Label> ProjectPartsSQL::ReadLabels() const {
  return std::move(listProjectLabelsForProjects(*e_, {project_})[project_]);
}

// One transaction covers both lists, so that a save between them cannot pair old members with new
// roles.
domain::project::Access ProjectPartsSQL::ReadAccess() const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return domain::project::Access{std::move(listProjectMembershipsForProjects(q, {project_})[project_]),
                                   std::move(listProjectRolesForProjects(q, {project_})[project_])};
  });
}

}  // namespace vrn::store
