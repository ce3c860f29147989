#pragma once

#include <string>
#include <string_view>

namespace vrn::web::util {

// HTML through the shared policy: the elements and attributes of formatted
// text typed by people, links and images relative or with http, https or
// mailto, rel="nofollow" on every link, and class only on p as exactly "m-0".
// Nothing is trimmed.
std::string Sanitize(std::string_view html);

}  // namespace vrn::web::util
