/*
 * Builds each sanitiser policy on first use and shares it from then on; a local static is
 * initialised once, even when several threads arrive together.
 */
#include "web/util/policies.h"

#include "web/util/sanitize.h"

namespace vrn::web::util {

namespace sanitize = platform::sanitize;

const sanitize::Policy& SharedPolicy() {
  static const sanitize::Policy policy =
      sanitize::UserContentPolicy().AllowAttributes({"class"}, {"p"}, sanitize::Exactly("m-0")).Build();
  return policy;
}

// Used for its text output, not for HTML.
const sanitize::Policy& TextPolicy() {
  static const sanitize::Policy policy = sanitize::StrictPolicy().Build();
  return policy;
}

std::string Sanitize(std::string_view html) { return SharedPolicy().Sanitize(html); }

}  // namespace vrn::web::util
