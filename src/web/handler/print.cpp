#include "web/handler/print.h"

#include <string>

#include "platform/text/text.h"
#include "platform/tmpl/error.h"
#include "web/errors/errors.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler {

void PrintTmpl(const context::Context& ctx, const platform::tmpl::Template& page, platform::http::Answer& w,
               const platform::http::Request& r, std::source_location loc) {
  PrintTmpl(ctx.Data(), page, w, r, loc);
}

void PrintTmpl(const platform::tmpl::Value& data, const platform::tmpl::Template& page, platform::http::Answer& w,
               const platform::http::Request& r, std::source_location loc) {
  std::string out;
  try {
    page.Execute(data, out);
  } catch (const platform::tmpl::Error& e) {
    errors::ConstructStd(500, "We were unable to print the page you requested!",
                         errors::WithIssueTrackerLink("We are sorry, but we were unable to build the page you wanted "
                                                      "to see. This is most likely a bug. Please contact us via our "),
                         &r)
        .WithLogf("Unable to print template {}.", platform::text::Quote(page.Name()))
        .WithStackTrace(2, loc)
        .WithCause(e)
        .Respond(w);
    return;
  }
  w.Header().Set("Content-Type", std::string(kHTMLContentType));
  w.WriteOwned(std::move(out));
}

void StartCreatedPage(platform::http::Answer& w, const std::string& name) {
  httputil::SetHeaderValue(w, "newName", name);
  w.Header().Set("Content-Type", std::string(kHTMLContentType));
  w.WriteHeader(201);
}

}  // namespace vrn::web::handler
