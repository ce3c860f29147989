#include "platform/http/disposition.h"

#include <fmt/format.h>

namespace vrn::platform::http {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The bytes that RFC 8187 lets stand as they are in an extended value.
bool isAttrChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string AttachmentDisposition(std::string_view fileName) {
  std::string fallback;
  std::string extended;
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    const auto c = static_cast<unsigned char>(fileName[i]);
    if (isControl(c)) continue;
    extended += isAttrChar(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    if (c >= 0x80) {
      // One "_" for each character: its continuation bytes add none.
      if ((c & 0xC0) != 0x80) fallback += '_';
    } else {
      fallback += (c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    }
  }
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", fallback, extended);
}

}  // namespace vrn::platform::http
