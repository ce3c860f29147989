#pragma once
// Equality of the short names that templates look up (fields, map keys,
// functions), without a call: most differ in length, and the rest are
// compared with a few overlapping loads.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vrn::platform::tmpl::detail {

inline bool SameName(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(p, q, n) == 0;
    uint64_t x[2], y[2];
    std::memcpy(&x[0], p, 8);
    std::memcpy(&x[1], p + n - 8, 8);
    std::memcpy(&y[0], q, 8);
    std::memcpy(&y[1], q + n - 8, 8);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  if (n >= 4) {
    uint32_t x[2], y[2];
    std::memcpy(&x[0], p, 4);
    std::memcpy(&x[1], p + n - 4, 4);
    std::memcpy(&y[0], q, 4);
    std::memcpy(&y[1], q + n - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

}  // namespace vrn::platform::tmpl::detail
