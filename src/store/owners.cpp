/*
 * Finds a name taken when the shared owners table has its row.
 */
#include "store/owners.h"

#include "store/owner_rows.h"

namespace vrn::store {

bool OwnersSQL::Exists(const domain::id::ActorID& id) const { return getOwnerRowID(*e_, id.Actor()).has_value(); }

}  // namespace vrn::store
