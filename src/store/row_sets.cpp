/*
 * Writes decimal ids between brackets, separated by commas; an empty list gives "[]".
 */
#include "store/row_sets.h"

namespace vrn::store {

std::string rowIDList(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out + "]";
}

}  // namespace vrn::store
