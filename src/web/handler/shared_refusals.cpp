/*
 * Builds the refusals that several handlers answer with: error values holding a status, a page for
 * the client and a text for the log. RequireJSONBody throws its refusal itself; the value of the
 * others refuses nothing until the caller throws it. The two 400s take the caller's source
 * location in place of a request.
 */
#include "web/handler/shared_refusals.h"


#include "platform/text/text.h"
#include "web/middleware/filter_faults.h"

namespace vrn::web::handler {

namespace mw = web::middleware;

errors::HandlerError UnauthorizedAccess(const platform::http::Request& r) { return mw::Unauthorized(r); }

errors::HandlerError UnsupportedMediaType(const platform::http::Request& r) {
  // The log quotes the declared type; a request without the header is logged as "", like one with
  // an empty header.
  return errors::ConstructStd(415, "Unsupported media type",
                              errors::WithIssueTrackerLink("Your client sent its change in a form we do not read. If "
                                                           "you believe this is a bug please contact us via our "),
                              &r)
      .WithLogf("The client sent a body of type {} to {} where JSON was expected.",
                platform::text::Quote(r.Header().Get("Content-Type").value_or("")), r.Path())
      .WithStackTrace(0)
      .Finish();
}

void RequireJSONBody(const platform::http::Request& r) {
  if (r.TypeOfBody() != platform::http::BodyType::JSON) throw UnsupportedMediaType(r);
}

errors::HandlerError InvalidVisibility(std::source_location caller) {
  // No request is handed over, and the answer is the modal page whatever page the client asked
  // for.
  return errors::ConstructStd(400, "Invalid visibility", "The visibility has to be either public, internal or private",
                              nullptr)
      .WithLog("The client send an invalid visibility handle.")
      .WithStackTrace(2, caller)
      .Finish();
}

errors::HandlerError InvalidTCVersion(std::source_location caller) {
  return errors::ConstructStd(400, "Invalid test case version", "The test caseversion is invalid", nullptr)
      .WithLog("Invalid test case version send by client.")
      .WithStackTrace(2, caller)
      .Finish();
}

}  // namespace vrn::web::handler
