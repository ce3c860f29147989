#pragma once
// The one table from a failure's kind to what the client sees: the status,
// the error page's title and message, and the headers the answer owes.
// Nothing else turns a store's or the domain's failure into an answer;
// errors::Handle and the router's failure handler answer through it.

#include <string>

#include "failure/failure.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::errors {

// NotFound 404; RenamedMeanwhile, NameTaken, AddressTaken, StaleVersion,
// Held and Tied 409; Invalid 400; OutOfSpace 507; Busy 503; Internal 500.
int StatusOf(failure::Kind kind);

// The title and the message (trusted HTML: names in it are escaped) of the
// failure's error page.
struct Wording {
  std::string title;
  std::string message;
};
Wording WordingOf(const failure::Failure& f);

// A builder with the failure's status, its error page (modal without a
// request or for a fragment request), the headers of its kind (Retry-After
// for Busy) and an empty log.
[[nodiscard]] HandlerErrorConstructor AnswerTo(const failure::Failure& f, const platform::http::Request* r);

}  // namespace vrn::web::errors
