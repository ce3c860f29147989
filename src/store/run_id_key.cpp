/*
 * Inserts the candidate under the fixed id 1, where a second insert is ignored, then reads the row
 * back in the same transaction, so a late candidate yields the stored key.
 */
#include "store/run_id_key.h"

#include "store/errors.h"
#include "store/transactions.h"

namespace vrn::store {

std::string RunIDKeySQL::Keep(const std::string& candidate) const {
  if (candidate.empty()) throw Error("an empty key signs nothing");
  return InTransaction(*e_, [&](platform::mapper::Querier& q) {
    q.Exec("INSERT OR IGNORE INTO run_id_key (id, key) VALUES (1, ?)", {candidate});
    return q.Query("SELECT key FROM run_id_key WHERE id = 1").at(0).Text("key");
  });
}

}  // namespace vrn::store
