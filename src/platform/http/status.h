#pragma once
// The reason phrases of HTTP status codes.

#include <string_view>

namespace vrn::platform::http {

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view StatusText(int status);

// Whether an answer of the status may carry a body (not 1xx, 204 or 304).
bool StatusAllowsBody(int status);

}  // namespace vrn::platform::http
