/*
 * Stores projects and reads them back, whole or in part. Add and Create save a project with its
 * versions, labels, roles and members in one transaction, while the narrower writers touch one
 * aspect of a stored project. Whole reads select projects rows and pass them to buildProjects,
 * which fetches the parts of all rows together. Load reads a single row with the caller's own
 * membership and leaves the other parts to ProjectPartsSQL, which reads them when asked.
 */
#include "store/projects.h"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "domain/visibility/visibility.h"
#include "platform/mapper/naming.h"
#include "platform/text/text.h"
#include "store/case_reader.h"
#include "store/errors.h"
#include "store/label_rows.h"
#include "store/owner_rows.h"
#include "store/project_members.h"
#include "store/project_parts.h"
#include "store/project_rows.h"
#include "store/role_rows.h"
#include "store/row_sets.h"
#include "store/sequence_reader.h"
#include "store/storeuploads/storeuploads.h"
#include "store/sut_version_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Project;

namespace {

// Inserts the project or, if the owner already has one of that name, overwrites its row and saves
// the parts anew. Add therefore replaces a stored project, and Create has to refuse a taken name
// before it calls this.
void saveProject(mapper::Querier& q, const Project& p) {
  projectRow row{
      0, lookupOwnerRowID(q, p.Owner.Actor()), p.Name, p.Description, p.Image, p.Token, p.Visibility, p.CreationDate};
  std::map<int64_t, platform::timeutil::Time> memberSince;
  if (const auto stored = q.Get(projectsTable(), {mapper::Eq("owner_id", row.OwnerId), mapper::Eq("name", p.Name)})) {
    row.Id = stored->Id;
    // Read before the role and member saves below, which remove the rows that hold these dates.
    // For a new project the map stays empty, and its members all start at the time of the save.
    memberSince = listMemberSince(q, row.Id);
    // Every column, so that a cleared description or image stays cleared.
    CheckSingleRowUpdate(q.UpdateByID(projectsTable(), row, mapper::AllColumns()));
  } else {
    // The insert sets row.Id, which the four saves below need as the project's id.
    q.Insert(projectsTable(), row);
  }
  saveSUTVersions(q, row.Id, p.Versions());
  saveProjectLabels(q, row.Id, p.Labels());
  // Roles go before members, because saveProjectMembers looks up each member's role among the
  // stored ones.
  saveProjectRoles(q, row.Id, p.Roles());
  saveProjectMembers(q, row.Id, p.UserMembers(), memberSince);
}

// Owner and parts are left unset, as the row holds only the owner's id; buildProjects and Load
// fill in what they need.
Project projectFromRow(const projectRow& row) {
  Project p;
  p.Name = row.Name;
  p.Description = row.Description;
  p.Image = storeuploads::GetProjectImagePath(row.Image);
  p.Token = row.Token;
  p.Visibility = static_cast<domain::visibility::Visibility>(row.Visibility);
  p.CreationDate = row.CreationDate;
  return p;
}

// The projects of the rows, in their order, each with everything that
// belongs to it: one query per table, however many rows.
std::vector<Project> buildProjects(mapper::Querier& q, const std::vector<projectRow>& rows) {
  std::vector<int64_t> ids;
  std::vector<int64_t> ownerIDs;
  for (const auto& row : rows) {
    ids.push_back(row.Id);
    ownerIDs.push_back(row.OwnerId);
  }
  std::map<int64_t, std::string> owners;
  // Three projects of one owner put the same id into ownerIDs three times, yet the map holds one
  // entry for it.
  for (const auto& o : findRowsIn(q, ownersTable(), "id", ownerIDs)) owners[o.Id] = o.Name;
  auto versions = listSUTVersionsForProjects(q, ids);
  auto labels = listProjectLabelsForProjects(q, ids);
  auto members = listProjectMembershipsForProjects(q, ids);
  auto roles = listProjectRolesForProjects(q, ids);

  std::vector<Project> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const auto owner = owners.find(row.OwnerId);
    if (owner == owners.end()) throw Error(fmt::format("no owner with the id {}", row.OwnerId));
    Project& p = out.emplace_back(projectFromRow(row));
    p.Owner = ActorID(owner->second);
    // Indexing gives an empty part to a project that the lists do not mention, so a project
    // without labels needs no case of its own.
    p.EditVersions() = std::move(versions[row.Id]);
    p.EditLabels() = std::move(labels[row.Id]);
    p.EditUserMembers() = std::move(members[row.Id]);
    p.EditRoles() = std::move(roles[row.Id]);
  }
  return out;
}

// The projects rows that the condition selects, by name (byte order).
std::vector<Project> listWhere(mapper::Querier& q, const std::string& condition, const mapper::Args& args) {
  // The condition becomes part of the SQL text, so callers pass fixed text and put values into
  // args. It is the whole WHERE clause, which lets ListForActor use OR without brackets. Ordering
  // by id as well settles the order of projects that share a name under different owners.
  const auto& t = projectsTable();
  return buildProjects(
      q, q.QueryRows(t, "SELECT " + t.SelectList() + " FROM projects WHERE " + condition + " ORDER BY name, id", args));
}

// The project of the id with what it holds for the caller, in one
// statement: the project's columns, then the caller's membership with its
// role (NULL for none, or no caller), then the role's flags in their order.
const std::string& inPartSQL() {
  // Built on the first call. The permissions object serves only to let Fields walk over its flags:
  // the column names come from the same walk that callerFromRecord uses to read them, which keeps
  // both in one order.
  static const std::string sql = [] {
    std::string flags;
    domain::project::Permissions none;
    auto add = [&](std::string_view name, bool&) { flags += ", r." + mapper::SnakeName(name); };
    domain::project::Permissions::Fields(none, add);
    return "SELECT p.id, p.owner_id, p.name, p.description, p.image, p.token, p.visibility, p.creation_date, "
           "m.member_since, r.name" +
           flags +
           " FROM owners o JOIN projects p ON p.owner_id = o.id AND p.name = ?"
           " LEFT JOIN project_membership_user m ON m.project_id = p.id"
           " AND m.user_id = (SELECT id FROM users WHERE name = ?)"
           " LEFT JOIN project_roles r ON r.id = m.role_id"
           " WHERE o.name = ?";
  }();
  return sql;
}

// Columns count from 0: p.id is 0 and p.creation_date is 7, so member_since is 8, the role's name
// 9 and the first flag 10. A column added before them shifts both constants and the indexes in
// Load.
constexpr std::size_t kMemberSinceColumn = 8;
constexpr std::size_t kRoleColumn = 9;

// What the row says of the caller: a membership counts only with its role,
// as in the project's members.
domain::project::CallerAccess callerFromRecord(const mapper::Record& r, const domain::user::User& caller) {
  domain::project::CallerAccess access{caller.ID(), std::nullopt, std::nullopt};
  // The name is NULL without a membership and also when the membership's role row is gone. Both
  // cases return before the flag columns, which are NULL then too.
  if (r.At(kRoleColumn).IsNull()) return access;
  domain::project::Role role{domain::project::RoleName(r.At(kRoleColumn).Text()), {}};
  std::size_t column = kRoleColumn + 1;
  auto read = [&](std::string_view, bool& flag) { flag = r.At(column++).Bool(); };
  domain::project::Permissions::Fields(role.Permissions, read);
  access.Membership = domain::project::UserMembership{caller.ID(), role.Name, r.At(kMemberSinceColumn).Time()};
  access.Role = std::move(role);
  return access;
}

// Tests are stored below the project they name; a test of another project
// would land there instead.
template <class Test>
void checkBelongs(const Project& p, const Test& t) {
  if (t.Project != p.ID()) {
    throw Error(fmt::format("the test {} belongs to another project than {}", platform::text::Quote(t.Name),
                            platform::text::Quote(p.Name)));
  }
}

// Since this does not return, the callers can use the row after their check without a further
// branch.
[[noreturn]] void noProject(const ProjectID& id) {
  throw Error(failure::Kind::NotFound, fmt::format("no project with name {}", platform::text::Quote(id.Project())),
              failure::Subject::Project);
}

constexpr const char* kMemberOf = "id IN (SELECT project_id FROM project_membership_user WHERE user_id = ?)";

}  // namespace

void ProjectsSQL::Add(const Project& p) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveProject(q, p); });
}

void ProjectsSQL::Create(Project& p, std::vector<domain::test::Case>& cases,
                         std::vector<domain::test::Sequence>& sequences, const std::function<std::string()>& writeImage,
                         const std::function<void()>& discardImage) const {
  // Checked before the transaction begins, so a test of another project is refused before an image
  // or a row is written.
  for (const auto& c : cases) checkBelongs(p, c);
  for (const auto& s : sequences) checkBelongs(p, s);
  // The saves work on copies, and the caller's objects are assigned only after the commit. If a
  // step throws, p.Image and the tests are still what the caller passed in.
  Project project = p;
  auto savedCases = cases;
  auto savedSequences = sequences;
  bool imageBegun = false;
  // Clearing the flag makes a second call do nothing: an error inside the transaction reaches both
  // handlers, but the image is discarded once. A name refused as taken comes before the flag is
  // set, so the stored project's image is left alone.
  const auto discard = [&] {
    if (imageBegun && discardImage) discardImage();
    imageBegun = false;
  };
  try {
    InTransaction(*e_, [&](mapper::Querier& q) {
      if (getProjectRow(q, project.ID())) {
        throw Error(failure::Kind::NameTaken,
                    fmt::format("a project with name {} exists already", platform::text::Quote(project.Name)),
                    failure::Subject::Project);
      }
      try {
        // Set before the call, so that a write which throws halfway is discarded as well.
        imageBegun = writeImage != nullptr;
        if (writeImage) project.Image = writeImage();
        saveProject(q, project);
        // The tests follow saveProject because they are stored below the project's row.
        for (auto& c : savedCases) {
          insertNewVersions(q, createTest(q, caseKind(), c.Project, c.Name, c.Labels, c.TestCaseVersions.size()), c,
                            sutNames::asListed);
        }
        for (auto& s : savedSequences) {
          insertNewVersions(q, createTest(q, sequenceKind(), s.Project, s.Name, s.Labels, s.SequenceVersions.size()),
                            s);
        }
      } catch (...) {
        // Still inside the transaction: a creation of the name waiting for
        // it cannot have written its own image yet.
        discard();
        throw;
      }
    });
  } catch (...) {
    discard();  // the commit failed
    throw;
  }
  p = std::move(project);
  cases = std::move(savedCases);
  sequences = std::move(savedSequences);
}

std::optional<Project> ProjectsSQL::Get(const ProjectID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<Project> {
    const auto row = getProjectRow(q, id);
    if (!row) return std::nullopt;
    // One row goes in and buildProjects returns one project per row or throws, so front() has an
    // element.
    return std::move(buildProjects(q, {*row}).front());
  });
}

std::optional<Project> ProjectsSQL::Load(const ProjectID& id, const domain::user::User* caller) const {
  // The values follow the placeholders in the text: project, caller, owner. Without a caller the
  // name is NULL, which equals no user's name in SQL, so the left joins still return the project
  // but no membership.
  const auto rows = e_->Query(inPartSQL(), {id.Project(), caller ? mapper::Value(caller->Name) : mapper::Value(),
                                             id.Owner()});
  if (rows.empty()) {
    lookupOwnerRowID(*e_, id.Owner());  // an owner without an owners row is an error, not a missing project
    return std::nullopt;
  }
  const mapper::Record& r = rows.front();
  // The indexes 0 to 7 follow both the select list of inPartSQL and the field order of projectRow;
  // a change to one needs the same change in the other.
  projectRow row{r.At(0).Int(), r.At(1).Int(),  r.At(2).Text(),         r.At(3).Text(),
                 r.At(4).Text(), r.At(5).Text(), static_cast<int>(r.At(6).Int()), r.At(7).Time()};
  Project p = projectFromRow(row);
  p.Owner = ActorID(id.Owner());
  std::optional<domain::project::CallerAccess> access;
  if (caller) access = callerFromRecord(r, *caller);
  // The parts source keeps a pointer to the engine, so the engine has to outlive the project. The
  // parts are read later than this row and can show a newer state.
  p.ReadPartsFrom(std::make_shared<const ProjectPartsSQL>(*e_, row.Id), std::move(access));
  return p;
}

void ProjectsSQL::ReadProjectFile(const ProjectID& id, const Visitor& visit) const {
  // The parts in the order of the file, read ahead of the visitor on a
  // thread of their own.
  using Part = std::variant<Project, domain::test::Case, domain::test::Sequence>;
  // Turns ahead, which takes a Part, into the callback that the readers call with a project, case
  // or sequence, moving the object into the variant. The callback refers to ahead and is valid
  // only while ahead lives.
  const auto partAhead = [](const std::function<bool(Part&)>& ahead) {
    return [&ahead](auto& part) {
      Part p = std::move(part);
      return ahead(p);
    };
  };
  ReadAheadInTransaction<Part>(
      *e_,
      [&](mapper::Querier& q, const std::function<bool(Part&)>& ahead) {
        // A missing project throws here instead of giving the visitor nothing.
        const int64_t row = lookupProjectRowID(q, id);
        const auto project = getProjectRowByID(q, row);
        // A false from ahead for the project ends the read before the first case; a false from the
        // cases skips the sequences.
        if (!project || !partAhead(ahead)(buildProjects(q, {*project}).front())) return;
        if (eachCaseOfProject(q, row, id, partAhead(ahead))) eachSequenceOfProject(q, row, id, partAhead(ahead));
      },
      [&](Part& part) {
        if (auto* p = std::get_if<Project>(&part)) return visit.project(*p);
        if (auto* c = std::get_if<domain::test::Case>(&part)) return visit.eachCase(*c);
        return visit.eachSequence(std::get<domain::test::Sequence>(part));
      });
}

// An owner without an owners row is an error here and not false, because getProjectRow resolves
// the owner first.
bool ProjectsSQL::Exists(const ProjectID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) { return getProjectRow(q, id).has_value(); });
}

void ProjectsSQL::Delete(const ProjectID& id) const {
  InTransaction(*e_, [&](mapper::Querier& q) {
    const auto row = getProjectRow(q, id);
    // A delete count other than 1 is reported like a missing row, and the throw keeps the
    // transaction from committing.
    if (!row || q.Delete(projectsTable(), {mapper::Eq("id", row->Id)}) != 1) noProject(id);
  });
}

void ProjectsSQL::SaveSettings(const ProjectID& id, const std::string& description,
                               domain::visibility::Visibility visibility,
                               const std::optional<std::string>& image) const {
  InTransaction(*e_, [&](mapper::Querier& q) {
    auto row = getProjectRow(q, id);
    if (!row) noProject(id);
    row->Description = description;
    row->Visibility = visibility;
    // Only the listed columns are written. Without an image the stored path stays; an empty string
    // in image clears it.
    std::vector<std::string> columns{"description", "visibility"};
    if (image) {
      row->Image = *image;
      columns.emplace_back("image");
    }
    CheckSingleRowUpdate(q.UpdateByID(projectsTable(), *row, mapper::OnlyColumns(std::move(columns))));
  });
}

// The change's own refusal comes back as it was thrown, not inside the
// error of the rollback it caused.
void ProjectsSQL::UpdateAccess(const ProjectID& id, const std::function<void(Project&)>& change) const {
  std::exception_ptr refusal;
  try {
    InTransaction(*e_, [&](mapper::Querier& q) {
      const auto row = getProjectRow(q, id);
      if (!row) noProject(id);
      Project p = std::move(buildProjects(q, {*row}).front());
      // This has to be a copy taken before change runs, as the sync compares the two states. If
      // change drops one of three members and leaves the others' roles alone, one row is deleted
      // and two stay untouched.
      const auto membersBefore = p.UserMembers();
      try {
        change(p);
      } catch (...) {
        // Kept outside the transaction, so that the outer handler can rethrow it whatever the
        // rollback throws. Errors of the look-up and the saves leave it empty and pass through as
        // they are.
        refusal = std::current_exception();
        throw;
      }
      // Roles first, since a member may have been given a role that change has just added. Only
      // roles and members are stored; other edits that change makes to p are dropped.
      saveProjectRoles(q, row->Id, p.Roles());
      syncProjectMembers(q, row->Id, membersBefore, p.UserMembers());
    });
  } catch (...) {
    if (refusal) std::rethrow_exception(refusal);
    throw;
  }
}

void ProjectsSQL::SaveLabels(const ProjectID& id, const std::vector<domain::project::Label>& labels) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveProjectLabels(q, lookupProjectRowID(q, id), labels); });
}

void ProjectsSQL::SaveVersions(const ProjectID& id,
                               const std::map<std::string, domain::project::Version>& versions) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveSUTVersions(q, lookupProjectRowID(q, id), versions); });
}

bool ProjectsSQL::AddVersion(const ProjectID& id, const domain::project::Version& version) const {
  return InTransaction(*e_, [&](mapper::Querier& q) { return addSUTVersion(q, lookupProjectRowID(q, id), version); });
}

void ProjectsSQL::RenameProjectLabel(const Project& p, const domain::project::Label& oldLabel,
                                     const domain::project::Label& newLabel) const {
  InTransaction(*e_, [&](mapper::Querier& q) { renameProjectRowLabel(q, p, oldLabel, newLabel); });
}

std::vector<Project> ProjectsSQL::ListAll() const {
  return InReadTransaction(*e_, [](mapper::Querier& q) { return listWhere(q, "1", {}); });
}

std::vector<Project> ProjectsSQL::ListPublic() const {
  return InReadTransaction(*e_, [](mapper::Querier& q) { return listWhere(q, "visibility = ?", {1}); });
}

std::vector<Project> ProjectsSQL::ListInternal() const {
  return InReadTransaction(*e_, [](mapper::Querier& q) { return listWhere(q, "visibility = ?", {2}); });
}

// An unknown owner throws in the look-up, so an empty list means an owner without projects of this
// visibility.
std::vector<Project> ProjectsSQL::ListPrivate(const ActorID& actor) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return listWhere(q, "owner_id = ? AND visibility = ?", {lookupOwnerRowID(q, actor.Actor()), 3});
  });
}

std::vector<Project> ProjectsSQL::ListForOwner(const ActorID& actor) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return listWhere(q, "owner_id = ?", {lookupOwnerRowID(q, actor.Actor())}); });
}

std::vector<Project> ProjectsSQL::ListForMember(const ActorID& actor) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return listWhere(q, kMemberOf, {lookupOwnerRowID(q, actor.Actor())}); });
}

// Lists what ListPublic and ListInternal select together with the projects the actor is a member
// of. One query with OR returns a project that meets both conditions only once.
std::vector<Project> ProjectsSQL::ListForActor(const ActorID& actor) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return listWhere(q, std::string("visibility IN (1, 2) OR ") + kMemberOf, {lookupOwnerRowID(q, actor.Actor())});
  });
}

}  // namespace vrn::store
