#pragma once
// RunIDKeySQL: the key that signs run ids (web/handler/run_ids.h), in the
// one row of the table run_id_key, so that the run ids that pages carry stay
// good across a restart of the server.

#include <string>

#include "platform/mapper/engine.h"

namespace vrn::store {

class RunIDKeySQL {
 public:
  explicit RunIDKeySQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The stored key; when none is stored yet, candidate is stored and is the
  // key. Of two processes that start at once on one database, both end with
  // the key that was stored first. Throws for an empty candidate.
  std::string Keep(const std::string& candidate) const;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
