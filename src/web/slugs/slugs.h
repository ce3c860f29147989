#pragma once
// Texts made safe to travel in URLs and header values.

#include <string>
#include <string_view>

namespace vrn::web::slugs {

// Percent-encodes every byte but ASCII letters, digits and "-", "_", ".",
// "~", with upper-case hex digits; a blank becomes "%20", never "+", so the
// result reads the same in a path, a query and a header.
std::string URLEncode(std::string_view text);

}  // namespace vrn::web::slugs
