#include "domain/color/color.h"

#include <cmath>

namespace vrn::domain::color {

namespace {

int hexDigit(char d) {
  if (d >= '0' && d <= '9') return d - '0';
  if (d >= 'a' && d <= 'f') return d - 'a' + 10;
  return d - 'A' + 10;
}

// One channel of sRGB, from 0 to 255, as linear light.
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(std::string_view c) {
  if (c.size() != 6) return 1;
  const auto channel = [&](std::size_t i) { return linear(hexDigit(c[i]) * 16 + hexDigit(c[i + 1])); };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

}  // namespace

double Contrast(std::string_view a, std::string_view b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextShade TextOn(std::string_view c) {
  return Contrast(c, "000000") >= Contrast(c, "ffffff") ? TextShade::Dark : TextShade::Light;
}

}  // namespace vrn::domain::color
