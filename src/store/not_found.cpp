#include "store/not_found.h"

namespace vrn::store {

bool IsNotFound(const std::exception& e) {
  if (dynamic_cast<const NotFoundError*>(&e) != nullptr) return true;
  const auto* combined = dynamic_cast<const CombinedError*>(&e);
  if (combined == nullptr || combined->Errors().empty()) return false;
  try {
    std::rethrow_exception(combined->Errors().front());
  } catch (const NotFoundError&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace vrn::store
