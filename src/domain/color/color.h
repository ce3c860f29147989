#pragma once
// The colours a project label can take, in the order the label pages offer
// them: six lower-case hexadecimal digits without a leading "#".

#include <array>
#include <string_view>

namespace vrn::domain::color {

inline constexpr std::array<std::string_view, 10> LabelColors = {
    "ff0000", "ff7b00", "ffc107", "00ef00", "518754", "007bff", "0006b9", "7c4596", "b10dff", "e500e5"};

}  // namespace vrn::domain::color
