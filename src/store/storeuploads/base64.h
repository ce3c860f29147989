#pragma once
// Strict decoding of standard Base64 with padding, the form of data URLs.

#include <string>
#include <string_view>

namespace vrn::store::storeuploads {

// Line breaks are skipped; any other byte outside the alphabet, a length
// that is not a multiple of four, or padding anywhere but at the end is an
// Error naming the offending position.
std::string DecodeBase64(std::string_view in);

}  // namespace vrn::store::storeuploads
