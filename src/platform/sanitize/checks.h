#pragma once
// Attribute value checks for policies, and the rule for addresses in links
// and images. A check must not keep state: a policy calls it from many
// threads at once.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::sanitize {

// True when the (already decoded) attribute value may stay.
using ValueCheck = std::function<bool(std::string_view value)>;

// One of the given words, compared without regard to ASCII case.
ValueCheck OneOf(std::initializer_list<std::string_view> words);
// Exactly the given text.
ValueCheck Exactly(std::string_view text);
// One to nine ASCII digits.
ValueCheck Digits();
// A language tag: 1 to 8 letters, then groups of "-" and 1 to 8 letters or digits.
ValueCheck LanguageTag();
// An element id: one or more ASCII letters, digits and "-", "_", ":", ".".
ValueCheck Identifier();
// Text without control characters other than tab and line feed.
ValueCheck PlainText();
// Digits, "-", ":", ".", "+", "T", "Z" and spaces: the forms of dates and times.
ValueCheck DateTime();

// The rule for addresses. Returns the address as it is written out, or
// nothing when it is refused. What browsers ignore is removed first: ASCII
// tabs and line breaks anywhere, control characters and spaces at both ends.
// The rest must parse as a URL (no control characters, well-formed %
// escapes, a scheme of letters, digits, "+", "-" and "." that starts with a
// letter); an address without a scheme is relative, and one with a scheme
// passes when the scheme, without regard to case, is one of schemes.
std::optional<std::string> CheckURL(std::string_view value, const std::vector<std::string>& schemes,
                                    bool allowRelative);

}  // namespace vrn::platform::sanitize
