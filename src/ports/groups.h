#pragma once
// What the web may ask of the group store (store::GroupSQL meets every
// interface here).

#include <optional>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"

namespace vrn::ports {

class GroupAdder {
 public:
  virtual ~GroupAdder() = default;
  virtual void Add(const domain::group::Group& g) const = 0;
};

// Inserts a new group; a name that a user or a group has is a failure of
// the kind NameTaken.
class GroupCreator {
 public:
  virtual ~GroupCreator() = default;
  virtual void Create(const domain::group::Group& g) const = 0;
};

class GroupLister {
 public:
  virtual ~GroupLister() = default;
  virtual std::vector<domain::group::Group> List() const = 0;
};

// One group by name, for the request filters; nullopt for a name no group has.
class GroupRetriever {
 public:
  virtual ~GroupRetriever() = default;
  virtual std::optional<domain::group::Group> Get(const domain::id::ActorID& id) const = 0;
};

}  // namespace vrn::ports
