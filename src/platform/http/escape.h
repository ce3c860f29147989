#pragma once
// Percent-encoding of paths and queries, and the lexical cleaning of paths.

#include <optional>
#include <string>
#include <string_view>

namespace vrn::platform::http {

// Decodes %XX escapes; with plusIsSpace (query and form texts) a '+' is a
// blank. None when a '%' is not followed by two hex digits.
std::optional<std::string> Unescape(std::string_view s, bool plusIsSpace = false);

// One path segment with every byte escaped that could not stand in it as it
// is: '/', '?', '#', '%', '\', blanks, quotes, control bytes and non-ASCII
// bytes among others. Letters, digits and -._~!$&'()*+,;=:@ stay.
std::string EscapeSegment(std::string_view segment);

// Every control byte (below 0x20, and 0x7F) and every byte at or above 0x80
// as %XX; the rest stays. What comes out can stand in a header value.
std::string EscapeControlAndNonASCII(std::string_view s);

// Whether the text holds a byte below 0x20 or 0x7F.
bool HasControlByte(std::string_view s);

// The shortest rooted path naming the same place: repeated slashes, "." and
// ".." segments resolved ("/.." is "/"); a trailing slash is kept.
std::string CleanPath(std::string_view p);

}  // namespace vrn::platform::http
