/*
 * Maps the tables of projects and user memberships to their row structs and finds a project's row
 * by owner and name. The look-ups by name all end in the string form of getProjectRow, which
 * resolves the owner first. The get functions answer nullopt for a project the owner lacks; the
 * lookup functions turn that into a NotFound error.
 */
#include "store/project_rows.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/owner_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

// The table description is built on the first call and shared afterwards; C++ initialises such a
// static once even when threads race for it.
const mapper::Table<projectRow>& projectsTable() {
  static const auto t = mapper::Table<projectRow>("Projects")
                            .Column("Id", &projectRow::Id, mapper::kAutoID)
                            .Column("OwnerId", &projectRow::OwnerId)
                            .Column("Name", &projectRow::Name)
                            .Column("Description", &projectRow::Description)
                            .Column("Image", &projectRow::Image)
                            .Column("Token", &projectRow::Token)
                            .Column("Visibility", &projectRow::Visibility)
                            .Column("CreationDate", &projectRow::CreationDate);
  return t;
}

const mapper::Table<projectUserMemberShipRow>& projectMembershipsTable() {
  static const auto t = mapper::Table<projectUserMemberShipRow>("ProjectMembershipUser")
                            .Column("Id", &projectUserMemberShipRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &projectUserMemberShipRow::ProjectID)
                            .Column("UserId", &projectUserMemberShipRow::UserId)
                            .Column("RoleId", &projectUserMemberShipRow::RoleId)
                            .Column("MemberSince", &projectUserMemberShipRow::MemberSince);
  return t;
}

std::optional<projectRow> getProjectRow(mapper::Querier& q, const std::string& owner, const std::string& project) {
  // An unknown owner throws here, so a nullopt from the next line means that the owner exists but
  // has no project of that name.
  const int64_t ownerID = lookupOwnerRowID(q, owner);
  return q.Get(projectsTable(), {mapper::Eq("owner_id", ownerID), mapper::Eq("name", project)});
}

std::optional<projectRow> getProjectRow(mapper::Querier& q, const domain::id::ProjectID& id) {
  return getProjectRow(q, id.Owner(), id.Project());
}

std::optional<int64_t> getProjectRowID(mapper::Querier& q, const std::string& owner, const std::string& project) {
  const auto row = getProjectRow(q, owner, project);
  if (!row) return std::nullopt;
  return row->Id;
}

std::optional<int64_t> getProjectRowID(mapper::Querier& q, const domain::id::ProjectID& id) {
  return getProjectRowID(q, id.Owner(), id.Project());
}

// For callers that cannot go on without the row, such as SaveLabels and SaveVersions: they pass
// the id straight on, and the error ends their transaction.
int64_t lookupProjectRowID(mapper::Querier& q, const std::string& owner, const std::string& project) {
  const auto id = getProjectRowID(q, owner, project);
  if (!id)
    throw Error(failure::Kind::NotFound, fmt::format("no project with name {}", platform::text::Quote(project)),
                failure::Subject::Project);
  return *id;
}

int64_t lookupProjectRowID(mapper::Querier& q, const domain::id::ProjectID& id) {
  return lookupProjectRowID(q, id.Owner(), id.Project());
}

// No owner is checked here; ReadProjectFile calls it with an id resolved just before in the same
// transaction.
std::optional<projectRow> getProjectRowByID(mapper::Querier& q, int64_t id) {
  return q.Get(projectsTable(), {mapper::Eq("id", id)});
}

}  // namespace vrn::store
