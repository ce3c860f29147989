#pragma once
// The standard refusals that handlers share. Each builds the error and
// leaves it to the caller to throw.

#include <source_location>

#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::handler {

// 403 "Unauthorized": the answer to every refused permission; to a visitor
// with "signInNeeded: true" (web/middleware/filter_faults.h).
errors::HandlerError UnauthorizedAccess(const platform::http::Request& r);

// 415 for a write whose body is not declared as application/json (any
// parameter, such as a charset, allowed); nothing of the body is read.
[[nodiscard]] errors::HandlerError UnsupportedMediaType(const platform::http::Request& r);
// Throws UnsupportedMediaType unless the request declares a JSON body.
void RequireJSONBody(const platform::http::Request& r);

// 400 on the modal error page for a visibility text that is not public,
// internal or private; the log names the line that called it.
errors::HandlerError InvalidVisibility(std::source_location caller = std::source_location::current());

// 400 on the modal error page for a version number that a duplication or a
// case edit cannot use; the log names the line that called it.
errors::HandlerError InvalidTCVersion(std::source_location caller = std::source_location::current());

}  // namespace vrn::web::handler
