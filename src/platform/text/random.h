#pragma once
// Texts that nobody can guess: tokens and the names of single writes.

#include <cstddef>
#include <string>

namespace vrn::platform::text {

// 2 * bytes lower-case hexadecimal digits from that many bytes of the
// system's cryptographic random source; throws std::system_error when the
// source cannot be read.
std::string RandomHex(std::size_t bytes);

}  // namespace vrn::platform::text
