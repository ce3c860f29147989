/*
 * Builds the refusal and failure answers that the filters share, and the short identifier texts
 * for their log lines. The answers start from errors::ConstructStd and gather log details through
 * chained calls. MarkSignInNeeded and Unauthorized hand the result back to their caller, while
 * RouteParam (when the parameter is missing) and RespondInternalError write to the Answer at once,
 * so the calling filter must then return without running the next handler.
 */
#include "web/middleware/filter_faults.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

errors::HandlerErrorConstructor MarkSignInNeeded(errors::HandlerErrorConstructor answer,
                                                 const platform::http::Request& r) {
  const UserEntry* user = r.Value(UserKey());
  // A null pointer means that the context has no entry, as when Auth fails before it adds one; an
  // empty entry is the visitor that Auth stored. Both get the header. The null test has to come
  // first, since the second one dereferences the pointer.
  if (user == nullptr || !*user) answer.WithHeader(kSignInNeededHeader, "true");
  return answer;
}

errors::HandlerError Unauthorized(const platform::http::Request& r) {
  return MarkSignInNeeded(errors::ConstructStd(403, "Unauthorized",
                                               "Unauthorized Access. You do not have the correct access rights.", &r),
                          r)
      .WithLog("User tried to access " + r.Path() + " but does not have the correct access rights.")
      .WithStackTrace(0)
      .Finish();
}

std::optional<std::string> RouteParam(platform::http::Answer& w, const platform::http::Request& r,
                                      std::string_view name, std::source_location loc) {
  if (auto value = r.Param(name)) return value;
  errors::ConstructStd(500, "We couldn't handle your request.",
                       errors::WithIssueTrackerLink("It seems like you found a bug in our code. Please inform contact "
                                                    "us via our "),
                       &r)
      .WithLogf("Routing failed: the route parameter {} was not received.", platform::text::Quote(name))
      .WithStackTrace(2, loc)
      .WithRequestDump(r)
      .Respond(w);
  return std::nullopt;
}

void RespondInternalError(platform::http::Answer& w, const platform::http::Request& r, std::string_view log,
                          std::exception_ptr cause, std::source_location loc) {
  errors::ConstructStd(500, "We are sorry :/",
                       errors::WithIssueTrackerLink("It seems we were unable to handle your request please try "
                                                    "reloading. If this error persists please let us know about this "
                                                    "error via our "),
                       &r)
      .WithLog(log)
      .WithStackTrace(2, loc)
      .WithCause(cause)
      .Respond(w);
}

// A doubled brace prints as one in fmt, so owner alice and project web give "{alice web}".
std::string PlainForm(const domain::id::ProjectID& id) { return fmt::format("{{{} {}}}", id.Owner(), id.Project()); }

std::string PlainForm(const domain::id::TestID& id) {
  // The cast picks the ProjectID overload; without it the function would call itself without end.
  // Sequence login of alice/web gives "{{alice web} login false}".
  return fmt::format("{{{} {} {}}}", PlainForm(static_cast<const domain::id::ProjectID&>(id)), id.Test(), id.IsCase());
}

}  // namespace vrn::web::middleware
