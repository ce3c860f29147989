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

// Starts the answer of a write whose body is the page of the test it made
// or changed: the header "newName" with the test's name, percent-encoded,
// the page's type and status 201.
void StartCreatedPage(platform::http::Answer& w, const std::string& name);

}  // namespace vrn::web::handler
