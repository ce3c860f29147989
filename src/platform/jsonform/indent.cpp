/*
 * Lays out compact JSON one character at a time, so a text may arrive in parts cut anywhere. What
 * must survive from one Add to the next is kept in the object: the depth, the position inside a
 * string and an opening bracket not yet decided. Finish follows the last Add, as Indent shows.
 */
#include "platform/jsonform/jsonform.h"

namespace vrn::platform::jsonform {

void Indenter::newline(std::string& out) const {
  out += '\n';
  for (std::size_t i = 0; i < depth_; ++i) out += unit_;
}

void Indenter::Add(std::string_view compact, std::string& out) {
  for (const char c : compact) {
    if (open_ != 0) {
      const char close = open_ == '{' ? '}' : ']';
      // Cleared first, so that c, if it is no closing bracket, goes on through the normal handling
      // below on its new line.
      open_ = 0;
      if (c == close) {
        out += close;
        continue;
      }
      ++depth_;
      newline(out);
    }
    if (inString_) {
      out += c;
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString_ = true;
        out += c;
        break;
      case '{':
      case '[':
        out += c;
        open_ = c;
        break;
      case '}':
      case ']':
        // Closers of empty pairs are handled above, so in valid JSON this undoes a ++depth_ made
        // earlier.
        --depth_;
        newline(out);
        out += c;
        break;
      case ',':
        out += c;
        newline(out);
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
}

void Indenter::Finish(std::string& out) {
  // Holds for a complete value; an undecided bracket remains only when the text stops right after
  // it.
  if (open_ == 0) return;
  open_ = 0;
  ++depth_;
  newline(out);
}

std::string Indent(std::string_view compact, std::string_view unit) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  Indenter layout(unit);
  layout.Add(compact, out);
  layout.Finish(out);
  return out;
}

}  // namespace vrn::platform::jsonform
