#include "store/storeuploads/base64.h"

#include <fmt/format.h>

#include <array>

#include "store/storeuploads/storeuploads.h"

namespace vrn::store::storeuploads {
namespace {

constexpr std::array<int8_t, 256> decodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = decodeTable();

[[noreturn]] void illegal(std::size_t at) { throw SourceError(fmt::format("illegal base64 data at input byte {}", at)); }

}  // namespace

std::string DecodeBase64(std::string_view in) {
  // Written through a pointer: decoding runs over megabytes.
  std::string out(in.size() / 4 * 3 + 3, '\0');
  char* o = out.data();
  uint32_t group = 0;
  int filled = 0;   // sextets in the current group
  int padding = 0;  // "=" seen
  std::size_t lastPos = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '\r' || c == '\n') continue;
    lastPos = i;
    if (c == '=') {
      // Padding fills the last group only, after at least two sextets.
      if (filled < 2) illegal(i);
      ++padding;
      ++filled;
      group <<= 6;
    } else {
      if (padding > 0 || kDecode[c] < 0) illegal(i);
      group = (group << 6) | static_cast<uint32_t>(kDecode[c]);
      ++filled;
    }
    if (filled == 4) {
      *o++ = static_cast<char>(group >> 16);
      if (padding < 2) *o++ = static_cast<char>((group >> 8) & 0xff);
      if (padding < 1) *o++ = static_cast<char>(group & 0xff);
      group = 0;
      filled = 0;
      if (padding > 0) {
        // Nothing but line breaks may follow the padding.
        for (std::size_t j = i + 1; j < in.size(); ++j) {
          if (in[j] != '\r' && in[j] != '\n') illegal(j);
        }
        break;
      }
    }
  }
  // A last group cut short.
  if (filled != 0) illegal(lastPos + 1);
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace vrn::store::storeuploads
