#pragma once
// Writes that a page sends once: the save of a run and a new comment. The
// page that sends one carries a run id, random and made when the page is
// built, and posts it with the write as "runID"; a store keeps one write per
// run id and test, so that a save sent twice (a double click, a retry after
// an answer that was lost) is stored once and answered as the first was.

#include <optional>
#include <string>

#include "platform/http/request.h"

namespace vrn::web::handler {

// A new run id: 32 lower-case hexadecimal digits.
std::string NewRunID();

// The posted "runID": "" when the request carries none, nullopt when it is
// none that a page of ours made.
std::optional<std::string> PostedRunID(const platform::http::Request& r);

}  // namespace vrn::web::handler
