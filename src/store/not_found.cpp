/*
 * Leaves the search for the error type to FailedWith.
 */
#include "store/not_found.h"

#include "store/conflicts.h"

namespace vrn::store {

bool IsNotFound(const std::exception& e) { return FailedWith<NotFoundError>(e); }

}  // namespace vrn::store
