#pragma once
// The rows of projects and their user memberships, and the look-ups that
// the other stores use to turn a project's owner and name into its row id.
//
// Every function runs on the caller's querier. Keys match exactly: an empty
// name, or the row id 0, finds only a row that bears it.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/id/id.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

struct projectRow {
  int64_t Id = 0;
  int64_t OwnerId = 0;  // the owners row of the user or group that owns the project
  std::string Name;
  std::string Description;
  std::string Image;  // the image file below the base path, or empty
  std::string Token;
  int Visibility = 0;
  platform::timeutil::Time CreationDate;
};

struct projectUserMemberShipRow {
  int64_t Id = 0;
  int64_t ProjectID = 0;
  int64_t UserId = 0;
  int64_t RoleId = 0;  // a project_roles row of the same project
  platform::timeutil::Time MemberSince;
};

const platform::mapper::Table<projectRow>& projectsTable();
const platform::mapper::Table<projectUserMemberShipRow>& projectMembershipsTable();

// The project row of an owner's project. An owner name without an owners
// row is the Error "no owner with name %#v"; a project name the owner lacks
// is nullopt.
std::optional<projectRow> getProjectRow(platform::mapper::Querier& q, const std::string& owner,
                                        const std::string& project);
std::optional<projectRow> getProjectRow(platform::mapper::Querier& q, const domain::id::ProjectID& id);

// The row id of that row, under the same rules.
std::optional<int64_t> getProjectRowID(platform::mapper::Querier& q, const std::string& owner,
                                       const std::string& project);
std::optional<int64_t> getProjectRowID(platform::mapper::Querier& q, const domain::id::ProjectID& id);

// The same, with a missing project the Error "no project with name %#v".
int64_t lookupProjectRowID(platform::mapper::Querier& q, const std::string& owner, const std::string& project);
int64_t lookupProjectRowID(platform::mapper::Querier& q, const domain::id::ProjectID& id);

std::optional<projectRow> getProjectRowByID(platform::mapper::Querier& q, int64_t id);

}  // namespace vrn::store
