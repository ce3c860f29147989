#pragma once
// The colours a project label can take, in the order the label pages offer
// them: six lower-case hexadecimal digits without a leading "#".

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace vrn::domain::color {

inline constexpr std::array<std::string_view, 10> LabelColors = {
    "ff0000", "ff7b00", "ffc107", "00ef00", "518754", "007bff", "0006b9", "7c4596", "b10dff", "e500e5"};

// What a label's colour may be: six hexadecimal digits (of either case)
// without a leading "#", or empty for none. Pages put it into styles and
// class names, so nothing else may get in.
inline bool IsLabelColor(std::string_view c) {
  auto hex = [](char d) { return (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'); };
  return c.empty() || (c.size() == 6 && std::all_of(c.begin(), c.end(), hex));
}

// The colour of LabelColors that c is, in either case; none for any other
// colour, which the pages have no background of their own for.
std::optional<std::string_view> OfferedColor(std::string_view c);

// What a write that refuses another colour tells the user.
inline constexpr std::string_view kLabelColorRule = "A label colour is six hexadecimal digits.";

// The text that reads on a label of a colour: black or white, whichever
// contrasts more with it by WCAG's relative luminance, so that a label's
// name keeps at least 4.58:1 on any colour (4.5:1 is AA for text).
enum class TextShade { Dark, Light };

// c is a colour as IsLabelColor takes it; none reads as white, the page's
// own background.
TextShade TextOn(std::string_view c);

// The contrast ratio of two colours, from 1 to 21.
double Contrast(std::string_view a, std::string_view b);

}  // namespace vrn::domain::color
