#pragma once
// The byte forms inside a session cookie: the values as length-prefixed
// pairs, and hexadecimal text for the cookie value, whose bytes a cookie may
// carry unquoted.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrn::platform::securecookie {

// Each pair in key order as a 4-byte big-endian length and the key, then the
// same for the value.
std::string EncodeValues(const std::map<std::string, std::string>& values);
// nullopt for anything EncodeValues cannot have written.
std::optional<std::map<std::string, std::string>> DecodeValues(std::string_view data);

std::string HexEncode(std::string_view data);
// nullopt for an odd length or a byte that is not a lower-case hex digit.
std::optional<std::string> HexDecode(std::string_view text);

}  // namespace vrn::platform::securecookie
