/*
 * Writes the project_membership_user rows from a project's member map and reads them back. A full
 * save collects the old dates with listMemberSince, then saveProjectMembers deletes the rows and
 * inserts them anew; a change of access goes through syncProjectMembers, which writes only the
 * rows that differ. Both writers turn names into row ids with memberRowIDs, so the project's roles
 * have to be stored before they run.
 */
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

namespace {

// The row ids the members' users and roles have in the project, looked up
// in one query each.
class memberRowIDs {
 public:
  memberRowIDs(mapper::Querier& q, int64_t projectRowID, const std::vector<const UserMembership*>& members) {
    for (const auto& role : listProjectRoleRowsForProject(q, projectRowID)) roles_[role.Name] = role.Id;
    std::vector<mapper::Value> names;
    for (const UserMembership* m : members) names.emplace_back(m->User.Actor());
    if (names.empty()) return;
    // A name without a users row gets no entry here; the error comes only when user() is asked for
    // its id.
    for (const auto& user : q.Find(usersTable(), {mapper::In("name", std::move(names))})) users_[user.Name] = user.Id;
  }

  int64_t role(const RoleName& name) const {
    const auto it = roles_.find(name.String());
    if (it == roles_.end()) throw Error(fmt::format("no role with the name {}", name.String()));
    return it->second;
  }
  int64_t user(const ActorID& name) const {
    const auto it = users_.find(name.Actor());
    if (it == users_.end()) {
      throw Error(failure::Kind::NotFound, fmt::format("no user with name {}", platform::text::Quote(name.Actor())),
                  failure::Subject::User);
    }
    return it->second;
  }

 private:
  std::map<std::string, int64_t> roles_;
  std::map<std::string, int64_t> users_;
};

std::vector<const UserMembership*> membershipsOf(const std::map<ActorID, UserMembership>& members) {
  std::vector<const UserMembership*> out;
  for (const auto& [name, m] : members) out.push_back(&m);
  return out;
}

}  // namespace

void saveProjectMembers(mapper::Querier& q, int64_t projectRowID, const std::map<ActorID, UserMembership>& members,
                        const std::map<int64_t, Time>& memberSince) {
  // The delete comes before the check for an empty map, so saving no members clears the project's
  // memberships.
  q.Delete(projectMembershipsTable(), {mapper::Eq("project_id", projectRowID)});
  if (members.empty()) return;

  const memberRowIDs ids(q, projectRowID, membershipsOf(members));
  const Time now = Time::NowRoundedToSecond();
  std::vector<projectUserMemberShipRow> rows;
  for (const auto& [user, m] : members) {
    const int64_t role = ids.role(m.Role);
    const int64_t userID = ids.user(user);
    // The date comes from the stored rows, and m.MemberSince is not used. With memberSince {7: T},
    // user 7 keeps T, while user 9, who is not in it, gets now.
    const auto since = memberSince.find(userID);
    rows.push_back(
        projectUserMemberShipRow{0, projectRowID, userID, role, since != memberSince.end() ? since->second : now});
  }
  q.InsertMany(projectMembershipsTable(), rows);
}

void syncProjectMembers(mapper::Querier& q, int64_t projectRowID, const std::map<ActorID, UserMembership>& before,
                        const std::map<ActorID, UserMembership>& after) {
  // Members who left need their user id for the delete, so they are looked up along with the
  // members of after. One who stays is listed once, from after.
  std::vector<const UserMembership*> touched;
  for (const auto& [name, m] : before) {
    if (!after.contains(name)) touched.push_back(&m);
  }
  for (const auto& [name, m] : after) touched.push_back(&m);
  const memberRowIDs ids(q, projectRowID, touched);

  auto where = [&](int64_t userID) {
    return mapper::Where{mapper::Eq("project_id", projectRowID), mapper::Eq("user_id", userID)};
  };
  const Time now = Time::NowRoundedToSecond();
  for (const auto& [name, m] : before) {
    if (!after.contains(name)) q.Delete(projectMembershipsTable(), where(ids.user(name)));
  }
  for (const auto& [name, m] : after) {
    // The ids are resolved before the check for an unchanged role, so a missing user or role is an
    // error even for a member whose row stays as it is.
    projectUserMemberShipRow row{0, projectRowID, ids.user(name), ids.role(m.Role), now};
    const auto was = before.find(name);
    if (was != before.end() && was->second.Role == m.Role) continue;
    // A changed membership keeps its date; a new one begins now.
    if (was != before.end()) {
      row.MemberSince = was->second.MemberSince;
      // The row of the old role goes before the new one is inserted, so a change of role does not
      // leave the user with two rows in the project.
      q.Delete(projectMembershipsTable(), where(row.UserId));
    }
    q.Insert(projectMembershipsTable(), row);
  }
}

std::map<int64_t, std::map<ActorID, UserMembership>> listProjectMembershipsForProjects(
    mapper::Querier& q, const std::vector<int64_t>& projectRowIDs) {
  std::map<int64_t, std::map<ActorID, UserMembership>> out;
  // A project without memberships has no entry in the result either; callers index it with [] and
  // get an empty map.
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
