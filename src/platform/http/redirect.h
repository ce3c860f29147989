#pragma once

#include <string_view>

#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::platform::http {

// Redirects with the status. A target without scheme and host is made
// absolute: one that does not begin with '/' is put after the directory of
// the request's escaped path, then "." and ".." segments are resolved and a
// trailing slash is kept. A GET answer carries a short HTML link as body.
void Redirect(Answer& answer, const Request& request, std::string_view target, int status);

}  // namespace vrn::platform::http
