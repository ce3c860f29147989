#include "store/project_members.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/owner_rows.h"
#include "store/project_rows.h"
#include "store/role_rows.h"
#include "store/row_sets.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::id::ActorID;
using domain::project::RoleName;
using domain::project::UserMembership;
using platform::timeutil::Time;

std::map<int64_t, Time> listMemberSince(mapper::Querier& q, int64_t projectRowID) {
  std::map<int64_t, Time> out;
  for (const auto& row : q.Find(projectMembershipsTable(), {mapper::Eq("project_id", projectRowID)})) {
    out[row.UserId] = row.MemberSince;
  }
  return out;
}

void saveProjectMembers(mapper::Querier& q, int64_t projectRowID, const std::map<ActorID, UserMembership>& members,
                        const std::map<int64_t, Time>& memberSince) {
  q.Delete(projectMembershipsTable(), {mapper::Eq("project_id", projectRowID)});
  if (members.empty()) return;

  std::map<std::string, int64_t> roleIDs;
  for (const auto& role : listProjectRoleRowsForProject(q, projectRowID)) roleIDs[role.Name] = role.Id;
  std::vector<mapper::Value> names;
  for (const auto& [user, m] : members) names.emplace_back(user.Actor());
  std::map<std::string, int64_t> userIDs;
  for (const auto& user : q.Find(usersTable(), {mapper::In("name", std::move(names))})) userIDs[user.Name] = user.Id;

  const Time now = Time::NowRoundedToSecond();
  std::vector<projectUserMemberShipRow> rows;
  for (const auto& [user, m] : members) {
    const auto role = roleIDs.find(m.Role.String());
    if (role == roleIDs.end()) throw Error(fmt::format("no role with the name {}", m.Role.String()));
    const auto id = userIDs.find(user.Actor());
    if (id == userIDs.end()) throw Error(fmt::format("no user with name {}", platform::text::Quote(user.Actor())));
    const auto since = memberSince.find(id->second);
    rows.push_back(projectUserMemberShipRow{0, projectRowID, id->second, role->second,
                                            since != memberSince.end() ? since->second : now});
  }
  q.InsertMany(projectMembershipsTable(), rows);
}

std::map<int64_t, std::map<ActorID, UserMembership>> listProjectMembershipsForProjects(
    mapper::Querier& q, const std::vector<int64_t>& projectRowIDs) {
  std::map<int64_t, std::map<ActorID, UserMembership>> out;
  if (projectRowIDs.empty()) return out;
  // The joins leave out a membership whose user or role is gone.
  for (const auto& r : q.Query("SELECT m.project_id AS project, u.name AS user, r.name AS role, "
                               "m.member_since AS since FROM project_membership_user m "
                               "JOIN users u ON u.id = m.user_id JOIN project_roles r ON r.id = m.role_id "
                               "WHERE m.project_id IN (SELECT value FROM json_each(?))",
                               {rowIDList(projectRowIDs)})) {
    const ActorID user(r.Text("user"));
    out[r.Int("project")][user] = UserMembership{user, RoleName(r.Text("role")), r.Time("since")};
  }
  return out;
}

}  // namespace vrn::store
