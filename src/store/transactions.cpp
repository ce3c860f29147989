/*
 * Ends a failed transaction: it rolls back first and keeps a failing rollback aside, so the inner
 * error is still thrown.
 */
#include "store/transactions.h"

#include "platform/abort/abort.h"
#include "store/errors.h"

namespace vrn::store::detail {

void FailTransaction(platform::mapper::Session& s, std::exception_ptr inner) {
  std::exception_ptr rollback;
  try {
    s.Rollback();
  } catch (...) {
    rollback = std::current_exception();
  }
  try {
    // Rethrown to learn its type; other errors are dropped here and combined below.
    std::rethrow_exception(inner);
  } catch (const platform::abort::Abort&) {
    throw;
  } catch (...) {
  }
  std::vector<std::exception_ptr> errors{inner};
  if (rollback) errors.push_back(rollback);
  throw CombinedError(std::move(errors));
}

}  // namespace vrn::store::detail
