/*
 * Turns a map of strings into one flat byte string and back, and bytes into hexadecimal text and
 * back. EncodeValues writes keys and values through appendPart; DecodeValues reads them with
 * takePart, which shortens the caller's view until nothing is left. Decoding is strict and gives
 * nullopt instead of a partial result.
 */
#include "platform/securecookie/codec.h"

#include <cstdint>

namespace vrn::platform::securecookie {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The length has to fit the four bytes of the prefix. A part of 300 bytes gets 00 00 01 2c in
// front.
void appendPart(std::string& out, std::string_view part) {
  const auto n = static_cast<uint32_t>(part.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  out += part;
}

// Takes one length-prefixed part off the front of data.
std::optional<std::string> takePart(std::string_view& data) {
  if (data.size() < 4) return std::nullopt;
  uint32_t n = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bits of n.
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(data[i]);
  data.remove_prefix(4);
  // Compared after the prefix is gone, so n is held against what really remains; substr alone
  // would quietly return a shorter part.
  if (data.size() < n) return std::nullopt;
  std::string part(data.substr(0, n));
  data.remove_prefix(n);
  return part;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeValues(const std::map<std::string, std::string>& values) {
  std::string out;
  for (const auto& [key, value] : values) {
    appendPart(out, key);
    appendPart(out, value);
  }
  return out;
}

std::optional<std::map<std::string, std::string>> DecodeValues(std::string_view data) {
  std::map<std::string, std::string> values;
  while (!data.empty()) {
    auto key = takePart(data);
    if (!key) return std::nullopt;
    auto value = takePart(data);
    if (!value) return std::nullopt;
    // Keys are written in strictly ascending order, so a key out of order
    // or twice cannot come from EncodeValues.
    if (!values.empty() && *key <= values.rbegin()->first) return std::nullopt;
    // The check above makes this key the largest so far, so the end is the right hint and no
    // search is needed.
    values.emplace_hint(values.end(), std::move(*key), std::move(*value));
  }
  return values;
}

std::string HexEncode(std::string_view data) {
  std::string out;
  out.reserve(data.size() * 2);
  for (const char c : data) {
    const auto b = static_cast<unsigned char>(c);
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

std::optional<std::string> HexDecode(std::string_view text) {
  // Also keeps text[i + 1] within bounds in the loop.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>((hi << 4) | lo);
  }
  return out;
}

}  // namespace vrn::platform::securecookie
