#include "platform/jsonform/jsonform.h"

namespace vrn::platform::jsonform {

namespace {

void newline(std::string& out, std::string_view unit, std::size_t depth) {
  out += '\n';
  for (std::size_t i = 0; i < depth; ++i) out += unit;
}

}  // namespace

std::string Indent(std::string_view compact, std::string_view unit) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < compact.size()) {
        out += compact[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[': {
        out += c;
        const char close = c == '{' ? '}' : ']';
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          out += close;
          ++i;
        } else {
          newline(out, unit, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        newline(out, unit, --depth);
        out += c;
        break;
      case ',':
        out += c;
        newline(out, unit, depth);
        break;
      case ':':
        out += ": ";
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;  // the layout is ours alone
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vrn::platform::jsonform
