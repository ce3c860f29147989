#pragma once
// GroupSQL: the groups, each a groups row that takes the id of the owners
// row of its name (users and groups share one name space). Members of a
// group are not stored.

#include <optional>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "platform/mapper/engine.h"
#include "ports/groups.h"

namespace vrn::store {

class GroupSQL : public ports::GroupAdder,
                 public ports::GroupCreator,
                 public ports::GroupLister,
                 public ports::GroupRetriever {
 public:
  explicit GroupSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Saves the group by name: a new group, or the stored one updated where
  // the group's values are set (an empty description, a visibility of 0 or
  // an unset creation date keep the stored ones). A name that a user bears
  // is refused by the database.
  void Add(const domain::group::Group& g) const override;
  // Inserts a new group, never writing over a stored one: a name that a
  // user or a group has is the NameTaken failure.
  void Create(const domain::group::Group& g) const override;
  std::optional<domain::group::Group> Get(const domain::id::ActorID& id) const override;
  // By name in ascending byte order.
  std::vector<domain::group::Group> List() const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
