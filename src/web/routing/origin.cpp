#include "web/routing/origin.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.h"
#include "web/errors/errors.h"

namespace vrn::web::routing {

namespace http = platform::http;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The "host[:port]" of an origin or URL, lower-cased and without the default
// port of its scheme; none when the text names no host ("null" included).
std::optional<std::string> authorityOf(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.empty()) return std::nullopt;
  std::string authority = lower(rest);
  if (scheme == "http" && authority.ends_with(":80")) authority.resize(authority.size() - 3);
  if (scheme == "https" && authority.ends_with(":443")) authority.resize(authority.size() - 4);
  return authority;
}

bool isWrite(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// The Host header as an authority comparable with authorityOf's.
std::string hostOf(const http::Request& r) { return lower(r.Header().Get("Host").value_or("")); }

// Whether the origin's authority (default port dropped) is the host's,
// which may carry that default port itself.
bool sameAuthority(const std::string& origin, const std::string& originURL, const std::string& host) {
  if (origin == host) return true;
  const std::string scheme = lower(originURL.substr(0, originURL.find(':')));
  return (scheme == "http" && host == origin + ":80") || (scheme == "https" && host == origin + ":443");
}

void refuse(http::Answer& w, const http::Request& r, std::string_view header, const std::string& value) {
  errors::ConstructStd(403, "Request from another site refused.",
                       errors::WithIssueTrackerLink("This request was sent to us from another site, so we did not "
                                                    "carry it out. If you believe this is a bug please contact us "
                                                    "via our "),
                       &r)
      .WithLogf("Refused a {} request whose {} {} is not the host {}.", r.Method(), header,
                platform::text::Quote(value), platform::text::Quote(r.Header().Get("Host").value_or("")))
      .WithStackTrace(1)
      .Respond(w);
}

}  // namespace

platform::router::Filter SameOrigin() {
  return [](http::Answer& w, http::Request& r, const http::Handler& next) {
    if (isWrite(r.Method())) {
      const char* header = "Origin";
      std::string value = r.Header().Get("Origin").value_or("");
      if (value.empty()) {
        header = "Referer";
        value = r.Header().Get("Referer").value_or("");
      }
      if (!value.empty()) {
        const auto origin = authorityOf(value);
        if (!origin || !sameAuthority(*origin, value, hostOf(r))) return refuse(w, r, header, value);
      }
    }
    next(w, r);
  };
}

}  // namespace vrn::web::routing
