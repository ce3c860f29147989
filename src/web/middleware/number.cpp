/*
 * Reads a text as one whole decimal integer.
 */
#include "web/middleware/number.h"

#include <charconv>

namespace vrn::web::middleware {

std::optional<int> ParseInt32(std::string_view s) {
  // from_chars takes a "-" but no "+".
  if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "+7" gives 7; "+-7" keeps its plus and fails; "7a" stops early, so the end test rejects it.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace vrn::web::middleware
