#pragma once
// Password hashes: bcrypt at cost 10 through libxcrypt, compared in
// constant time. bcrypt reads at most 72 bytes and stops at a NUL byte, so
// a password it would cut is refused instead: two different passwords never
// share a hash.

#include <cstddef>
#include <string>
#include <string_view>

namespace vrn::store {

inline constexpr int kPasswordCost = 10;
inline constexpr std::size_t kMaxPasswordBytes = 72;

// A new "$2a$10$..." hash with a fresh salt. A password longer than 72
// bytes, one holding a NUL byte and a failure of the system's random source
// are Errors.
std::string HashPassword(std::string_view password);

// Whether password matches the stored hash. A password that HashPassword
// would refuse matches nothing; a stored hash that is no usable bcrypt hash
// is an Error.
bool CheckPassword(std::string_view password, std::string_view hash);

}  // namespace vrn::store
