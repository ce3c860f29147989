/*
 * Turns the three lower-case words into their visibility by exact comparison, without trimming or
 * case folding.
 */
#include "domain/visibility/visibility.h"

namespace vrn::domain::visibility {

std::optional<Visibility> StringToVis(std::string_view s) {
  if (s == "public") return Public;
  if (s == "private") return Private;
  if (s == "internal") return Internal;
  return std::nullopt;
}

}  // namespace vrn::domain::visibility
