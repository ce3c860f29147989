#pragma once
// The user memberships of projects, one project_membership_user row each.
// A project save writes them anew, but a member who stays keeps the date
// since when they are a member; only new members get the time of the save.
//
// Every function runs on the caller's querier.

#include <cstdint>
#include <map>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

// The stored membership dates of a project, by users row id. Read before a
// save changes the roles, whose removal takes memberships with it.
std::map<int64_t, platform::timeutil::Time> listMemberSince(platform::mapper::Querier& q, int64_t projectRowID);

// Replaces the project's membership rows by members (after its roles are
// saved). memberSince holds the dates to keep. Errors: a role the project
// lacks, "no role with the name %v"; a member without a users row,
// "no user with name %#v".
void saveProjectMembers(platform::mapper::Querier& q, int64_t projectRowID,
                        const std::map<domain::id::ActorID, domain::project::UserMembership>& members,
                        const std::map<int64_t, platform::timeutil::Time>& memberSince);

// Writes what differs between the project's memberships before and after a
// change of them (after its roles are saved): the rows of members who left
// are deleted, new members are inserted as members since now, and members
// whose role changed get the row of their new role. Every member of after
// must have a role the project has: a role deleted by the roles' save took
// its memberships with it. Errors as saveProjectMembers.
void syncProjectMembers(platform::mapper::Querier& q, int64_t projectRowID,
                        const std::map<domain::id::ActorID, domain::project::UserMembership>& before,
                        const std::map<domain::id::ActorID, domain::project::UserMembership>& after);

// The memberships of many projects in one query, by project row id, each
// map keyed by the member's name.
std::map<int64_t, std::map<domain::id::ActorID, domain::project::UserMembership>> listProjectMembershipsForProjects(
    platform::mapper::Querier& q, const std::vector<int64_t>& projectRowIDs);

}  // namespace vrn::store
