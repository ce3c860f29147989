#pragma once
// Numbers in route parameters and form values.

#include <optional>
#include <string_view>

namespace vrn::web::middleware {

// The text as a decimal integer in the signed 32-bit range, with an optional
// leading "+" or "-"; nullopt for anything else, the empty text and
// surrounding blanks included.
std::optional<int> ParseInt32(std::string_view s);

}  // namespace vrn::web::middleware
