#pragma once
// Small helpers over requests and answers that the web frame shares.

#include <string>
#include <string_view>

#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::web::httputil {

// Sets the answer header to the URL-encoded value (slugs::URLEncode),
// replacing any earlier value. It reaches the client only when set before
// the status is written.
void SetHeaderValue(platform::http::Answer& w, std::string_view key, std::string_view value);

// The request in its HTTP/1.1 wire form (request line, Host first, the other
// headers, a blank line, the body) for log texts. No secret gets into it: the
// Cookie and Authorization headers, and every query, form or JSON field whose
// name holds "password" or "token" in any case, show kMask instead of their
// value. A body that looks like JSON but cannot be read is left out, and a
// body longer than kDumpedBodyBytes is cut with a note of what was left out.
std::string DumpRequest(const platform::http::Request& r);
inline constexpr std::string_view kMask = "********";
inline constexpr std::size_t kDumpedBodyBytes = 4096;

// Whether the request asks for a page fragment instead of a full page: its
// form value "fragment" (the body's before the query's) is a true text
// (text::ParseBool).
bool IsFragmentRequest(const platform::http::Request& r);

}  // namespace vrn::web::httputil
