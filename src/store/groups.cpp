/*
 * Stores groups across two tables, owners and groups, with both writes in one transaction so that
 * they stand or fall together. Add looks for a stored group and then updates or inserts, Create
 * claims the name first, and the reads build groups from rows of the groups table.
 */
#include "store/groups.h"

#include "store/errors.h"
#include "store/owner_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::group::Group;

void GroupSQL::Add(const Group& g) const {
  groupRow row{0, g.Name, g.Description, static_cast<int>(g.Visibility), g.CreationDate};
  InTransaction(*e_, [&](mapper::Querier& q) {
    if (const auto stored = getGroupRow(q, g.Name)) {
      // Both updates go by this id, which the group shares with its owners row.
      row.Id = stored->Id;
      ownerRow owner{row.Id, row.Name};
      CheckSingleRowUpdate(q.UpdateByID(ownersTable(), owner, mapper::NonZeroColumns()));
      CheckSingleRowUpdate(q.UpdateByID(groupsTable(), row, mapper::NonZeroColumns()));
    } else {
      ownerRow owner{0, row.Name};
      q.Insert(ownersTable(), owner);
      // The owners row goes in first, since the group takes the id it was given.
      row.Id = owner.Id;
      q.Insert(groupsTable(), row);
    }
  });
}

void GroupSQL::Create(const Group& g) const {
  groupRow row{0, g.Name, g.Description, static_cast<int>(g.Visibility), g.CreationDate};
  InTransaction(*e_, [&](mapper::Querier& q) {
    // The name is claimed before the insert because the claim yields the new row's id.
    row.Id = claimOwnerName(q, row.Name);
    q.Insert(groupsTable(), row);
  });
}

std::optional<Group> GroupSQL::Get(const domain::id::ActorID& id) const {
  const auto row = getGroupRow(*e_, id.Actor());
  if (!row) return std::nullopt;
  return groupFromRow(*row);
}

std::vector<Group> GroupSQL::List() const {
  std::vector<Group> out;
  for (const auto& row : e_->Find(groupsTable(), {}, {mapper::Asc("name")})) out.push_back(groupFromRow(row));
  return out;
}

}  // namespace vrn::store
