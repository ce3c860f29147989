/*
 * Replaces characters that have a meaning in HTML, and the carriage return, with character
 * references.
 */
#include "platform/sanitize/escape.h"

namespace vrn::platform::sanitize {

void AppendEscaped(std::string& out, std::string_view s) {
  // Start of the text not yet copied. For "a<b" the "<" appends "a" and the reference and moves
  // this to 2; the last append adds "b".
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* ref = nullptr;
    switch (s[i]) {
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '\'': ref = "&#39;"; break;
      case '"': ref = "&#34;"; break;
      case '\r': ref = "&#13;"; break;
      default: continue;
    }
    out.append(s.substr(plain, i - plain));
    out.append(ref);
    plain = i + 1;
  }
  out.append(s.substr(plain));
}

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendEscaped(out, s);
  return out;
}

}  // namespace vrn::platform::sanitize
