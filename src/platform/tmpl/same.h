#pragma once
// Equality of the short names that templates look up (fields, map keys,
// functions), without a call: most differ in length, and the rest are
// compared with a few overlapping loads.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vrn::platform::tmpl::detail {

// Whether the first and the last sizeof(Word) bytes of two texts of length
// n (at least that long) are the same: together they cover every byte.
template <class Word>
bool sameEnds(const char* p, const char* q, std::size_t n) noexcept {
  Word x[2], y[2];
  std::memcpy(&x[0], p, sizeof(Word));
  std::memcpy(&x[1], p + n - sizeof(Word), sizeof(Word));
  std::memcpy(&y[0], q, sizeof(Word));
  std::memcpy(&y[1], q + n - sizeof(Word), sizeof(Word));
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

inline bool SameName(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) return sameEnds<uint64_t>(a.data(), b.data(), n);
  if (n >= 4) return sameEnds<uint32_t>(a.data(), b.data(), n);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace vrn::platform::tmpl::detail
