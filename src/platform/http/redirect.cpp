/*
 * Turns a redirect target into a Location header, a status and, for GET, a small HTML link. A
 * target that parses and names neither scheme nor host is joined to the request's directory and
 * cleaned; others keep their form apart from the final escaping.
 */
#include "platform/http/redirect.h"

#include <cctype>
#include <string>

#include "platform/http/escape.h"
#include "platform/http/status.h"

namespace vrn::platform::http {
namespace {

bool validEscapes(std::string_view s) { return Unescape(s).has_value(); }

// Whether the target names a scheme ("https:") or a host ("//host").
bool hasSchemeOrHost(std::string_view t) {
  // A host without a scheme also leaves this server's paths, so it must not be cleaned: that could
  // fold the two slashes into one.
  if (t.substr(0, 2) == "//") return true;
  if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
  // A colon counts only while all before it may stand in a scheme. "mailto:x" has one, but "a/b:c"
  // stops at the slash and stays a relative path.
  for (std::size_t i = 1; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Both kinds of quotes are replaced, so the result can stand inside a quoted attribute.
std::string htmlEscape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void Redirect(Answer& answer, const Request& request, std::string_view target, int status) {
  std::string url(target);
  const std::size_t fragmentOrQuery = url.find_first_of("?#");
  // Escapes are checked only before the query or fragment; a stray '%' after that does not stop
  // the path from being resolved.
  const bool parses = !HasControlByte(url) && validEscapes(url.substr(0, fragmentOrQuery));
  if (parses && !hasSchemeOrHost(url)) {
    if (url.empty() || url.front() != '/') {
      const std::string& old = request.EscapedPath();
      const std::size_t slash = old.rfind('/');
      url = (slash == std::string::npos ? std::string("/") : old.substr(0, slash + 1)) + url;
    }
    // The query is set aside while the path is cleaned, or the dots in "w?back=../x" would be
    // resolved as path segments.
    const std::size_t q = url.find('?');
    const std::string query = q == std::string::npos ? "" : url.substr(q);
    url = CleanPath(url.substr(0, q)) + query;
  }
  // Read before the header is set below, since the body also depends on whether the caller had
  // chosen a type.
  const bool hadType = answer.Header().Has("Content-Type");
  const bool get = request.Method() == "GET";
  answer.Header().Set("Location", EscapeControlAndNonASCII(url));
  if (!hadType && (get || request.Method() == "HEAD")) answer.Header().Set("Content-Type", "text/html; charset=utf-8");
  answer.WriteHeader(status);
  if (!hadType && get)
    answer.Write("<a href=\"" + htmlEscape(url) + "\">" + std::string(StatusText(status)) + "</a>.\n\n");
}

}  // namespace vrn::platform::http
