#pragma once
// Small text helpers shared across the system: UTF-8 decoding, trimming of
// white space, the quoting used in log and error texts, and truth-value texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrn::platform::text {

// One decoded code point of UTF-8 text. An invalid or truncated sequence
// decodes as U+FFFD with width 1, so callers always make progress.
struct Rune {
  char32_t value;
  std::size_t width;
};
Rune DecodeRune(std::string_view s, std::size_t pos);
void AppendRune(std::string& out, char32_t r);
bool ValidUTF8(std::string_view s);

// Unicode white space (the White_Space property, U+0085 and U+00A0 included).
bool IsSpace(char32_t r);

// The text without leading and trailing Unicode white space.
std::string Trim(std::string_view s);

// The text in double quotes with the escapes of a program literal: \" \\ \a \b
// \f \n \r \t \v, \xNN for invalid bytes and other control bytes, \uNNNN or
// \UNNNNNNNN for code points that do not print; printable text stays as it is.
// This is the form of %q and %#v placeholders in log and error texts.
std::string Quote(std::string_view s);

// The text as a decimal integer in the signed 32-bit range, with an optional
// leading "+" or "-"; none for anything else, the empty text and surrounding
// blanks included.
std::optional<int> ParseInt32(std::string_view s);
// The same in the signed 64-bit range.
std::optional<int64_t> ParseInt64(std::string_view s);

// Truth-value texts: 1 t T TRUE true True and 0 f F FALSE false False; any
// other text (the empty one too) is none.
std::optional<bool> ParseBool(std::string_view s);

}  // namespace vrn::platform::text
