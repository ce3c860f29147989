/*
 * Turns a template and its data into an HTTP answer in two steps: the page is executed into a
 * string, and only a finished string is handed to the answer. PrintTmpl joins the steps and turns
 * a HandlerError from the first into its error answer. A handler that calls the steps itself lets
 * that exception pass and chooses status and headers only once it holds the page.
 */
#include "web/handler/print.h"

#include <string>
#include <utility>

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
    out = RenderPage(data, page, r, loc);
  } catch (const errors::HandlerError& failed) {
    errors::Respond(failed, w);
    return;
  }
  // Passing the answer's own status makes the comparison in SendPage come out equal, so no status
  // is written here and a 201 the caller wrote stays a 201.
  SendPage(w, std::move(out), w.Status());
}

std::string RenderPage(const platform::tmpl::Value& data, const platform::tmpl::Template& page,
                       const platform::http::Request& r, std::source_location loc) {
  std::string out;
  try {
    page.Execute(data, out);
  } catch (const platform::tmpl::Error& e) {
    throw errors::ConstructStd(500, "We were unable to print the page you requested!",
                               errors::WithIssueTrackerLink("We are sorry, but we were unable to build the page you "
                                                            "wanted to see. This is most likely a bug. Please contact "
                                                            "us via our "),
                               &r)
        .WithLogf("Unable to print template {}.", platform::text::Quote(page.Name()))
        .WithStackTrace(2, loc)
        .WithCause(e)
        .Finish();
  }
  return out;
}

void SendPage(platform::http::Answer& w, std::string html, int status, const std::string* created) {
  if (created != nullptr) httputil::SetHeaderValue(w, "newName", *created);
  w.Header().Set("Content-Type", std::string(kHTMLContentType));
  // Comes after both headers, since headers set after the status are not sent.
  if (status != w.Status()) w.WriteHeader(status);
  w.WriteOwned(std::move(html));
}

}  // namespace vrn::web::handler
