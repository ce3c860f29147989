#pragma once
// Who may see a project or group: public, internal (signed-in users) or
// private (members). 0 and any other value stand for no valid visibility.

#include <optional>
#include <string_view>

namespace vrn::domain::visibility {

enum Visibility : int { Public = 1, Internal = 2, Private = 3 };

// "public", "internal" or "private" exactly; any other text is none.
std::optional<Visibility> StringToVis(std::string_view s);

}  // namespace vrn::domain::visibility
