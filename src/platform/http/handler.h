#pragma once
// A request handler: answers one request. Handlers run on many threads at
// once and keep no state between requests.

#include <functional>

#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::platform::http {

using Handler = std::function<void(Answer&, Request&)>;

// A plain-text answer: the status, "text/plain; charset=utf-8" and the text
// with a line break.
void WriteError(Answer& answer, int status, std::string_view text);

}  // namespace vrn::platform::http
