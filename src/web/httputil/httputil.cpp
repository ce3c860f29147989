/*
 * Reads the fragment wish of a request, where a missing, empty or unreadable value counts as no,
 * and writes answer headers in URL-encoded form.
 */
#include "web/httputil/httputil.h"

#include "platform/text/text.h"
#include "web/slugs/slugs.h"

namespace vrn::web::httputil {

void SetHeaderValue(platform::http::Answer& w, std::string_view key, std::string_view value) {
  w.Header().Set(key, slugs::URLEncode(value));
}

bool IsFragmentRequest(const platform::http::Request& r) {
  const auto value = r.FormValue("fragment");
  if (!value || value->empty()) return false;
  return platform::text::ParseBool(*value).value_or(false);
}

}  // namespace vrn::web::httputil
