#pragma once
// The date form of HTTP headers: "Mon, 02 Jan 2006 15:04:05 GMT".

#include <optional>
#include <string>
#include <string_view>

#include "platform/timeutil/time.h"

namespace vrn::platform::http {

// The instant in UTC, whole seconds.
std::string FormatDate(const timeutil::Time& t);

// Reads the preferred form and the two obsolete ones that clients may still
// send ("Monday, 02-Jan-06 15:04:05 GMT" and "Mon Jan  2 15:04:05 2006").
std::optional<timeutil::Time> ParseDate(std::string_view s);

}  // namespace vrn::platform::http
