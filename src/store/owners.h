#pragma once
// OwnersSQL: whether a name is taken in the one name space of users and
// groups.

#include "domain/id/id.h"
#include "platform/mapper/engine.h"

namespace vrn::store {

class OwnersSQL final : public domain::id::ActorExistenceChecker {
 public:
  explicit OwnersSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // True for the name of a user and of a group alike.
  bool Exists(const domain::id::ActorID& id) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
