/*
 * Turns hexadecimal colours into relative luminance and derives contrast ratios and the better
 * text shade from it. Contrast and TextOn both go through luminance, which reads a table built on
 * first use; OfferedColor only compares text.
 */
#include "domain/color/color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrn::domain::color {

namespace {

// Expects a valid digit: whatever is neither 0-9 nor a-f is taken for upper case, so 'B' gives 11.
int hexDigit(char d) {
  if (d >= '0' && d <= '9') return d - '0';
  if (d >= 'a' && d <= 'f') return d - 'a' + 10;
  return d - 'A' + 10;
}

// Each channel value of sRGB, from 0 to 255, as linear light: worked out
// once, as lists draw a label badge a row.
const std::array<double, 256>& linear() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int channel = 0; channel < 256; ++channel) {
      const double c = channel / 255.0;
      t[static_cast<std::size_t>(channel)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

double luminance(std::string_view c) {
  if (c.size() != 6) return 1;
  const auto channel = [&](std::size_t i) {
    // Two digits form one table index: "7b" is 7 * 16 + 11 = 123.
    return linear()[static_cast<std::size_t>(hexDigit(c[i]) * 16 + hexDigit(c[i + 1]))];
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

// Ordering the two makes the result symmetric and at least 1; white on black is 1.05 / 0.05 = 21.
double contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

}  // namespace

double Contrast(std::string_view a, std::string_view b) { return contrast(luminance(a), luminance(b)); }

std::optional<std::string_view> OfferedColor(std::string_view c) {
  const auto lower = [](char d) { return d >= 'A' && d <= 'Z' ? static_cast<char>(d - 'A' + 'a') : d; };
  for (const std::string_view offered : LabelColors) {
    if (std::equal(c.begin(), c.end(), offered.begin(), offered.end(),
                   [&](char a, char b) { return lower(a) == b; })) {
      // This view refers to LabelColors, not to c, so it outlives the argument.
      return offered;
    }
  }
  return std::nullopt;
}

TextShade TextOn(std::string_view c) {
  static const double black = luminance("000000"), white = luminance("ffffff");
  const double l = luminance(c);
  return contrast(l, black) >= contrast(l, white) ? TextShade::Dark : TextShade::Light;
}

}  // namespace vrn::domain::color
