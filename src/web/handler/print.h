#pragma once
// Rendering one page and sending it.

#include <source_location>
#include <string>
#include <string_view>

#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/tmpl/set.h"
#include "platform/tmpl/value.h"
#include "web/context/context.h"

namespace vrn::web::handler {

// The type of every page and fragment. A handler that writes a status of
// its own before the page sets it first, since headers set after the
// status are not sent.
inline constexpr std::string_view kHTMLContentType = "text/html; charset=utf-8";

// Executes the page with the context into a buffer and sends the buffer
// only when that succeeded, as kHTMLContentType; no status is written, so
// the answer is 200 unless the caller wrote one first. When execution fails, nothing of the
// page is sent: the answer is the 500 page "We were unable to print the page
// you requested!" (its modal form for a fragment request), logged with the
// template's name, the line that called PrintTmpl and the engine's error.
void PrintTmpl(const context::Context& ctx, const platform::tmpl::Template& page, platform::http::Answer& w,
               const platform::http::Request& r, std::source_location loc = std::source_location::current());
// The same with data of another kind than a page context, such as one
// record that a fragment shows.
void PrintTmpl(const platform::tmpl::Value& data, const platform::tmpl::Template& page, platform::http::Answer& w,
               const platform::http::Request& r, std::source_location loc = std::source_location::current());

// The one path every page goes out by, in two steps, so that nothing of an
// answer is chosen before its page rendered. RenderPage executes the page
// into a buffer; a page that does not render is thrown as the 500 answer
// PrintTmpl sends (logged with loc), which replaces whatever the caller
// set. SendPage then sends it as kHTMLContentType with the status, and
// with the header "newName" (percent-encoded) when created names the test
// a write made or changed; the page becomes the body as it is, uncopied.
[[nodiscard]] std::string RenderPage(const platform::tmpl::Value& data, const platform::tmpl::Template& page,
                                     const platform::http::Request& r,
                                     std::source_location loc = std::source_location::current());
void SendPage(platform::http::Answer& w, std::string html, int status = 200, const std::string* created = nullptr);

}  // namespace vrn::web::handler
