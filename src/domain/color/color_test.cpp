#include "domain/color/color.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::domain::color {
namespace {

TEST(Contrast, RunsFromOneToTwentyOne) {
  EXPECT_DOUBLE_EQ(Contrast("ffffff", "ffffff"), 1);
  EXPECT_NEAR(Contrast("000000", "FFFFFF"), 21, 1e-9);
  EXPECT_NEAR(Contrast("ffc107", "ffffff"), 1.63, 0.01);
  EXPECT_DOUBLE_EQ(Contrast("ff0000", "000000"), Contrast("000000", "ff0000"));
}

// The shade that contrasts more, for every colour a label page offers: four
// of them carry white text below 4.5:1 and black text above it.
TEST(TextOn, TakesTheShadeThatContrastsMore) {
  struct Case {
    std::string colour;
    TextShade want;
  };
  for (const auto& [colour, want] : std::vector<Case>{
           {"ff0000", TextShade::Dark},   // white 4.00, black 5.25
           {"ff7b00", TextShade::Dark},
           {"ffc107", TextShade::Dark},
           {"00ef00", TextShade::Dark},
           {"518754", TextShade::Dark},   // white 4.25, black 4.94
           {"007bff", TextShade::Dark},   // white 3.98, black 5.28
           {"0006b9", TextShade::Light},
           {"7c4596", TextShade::Light},
           {"b10dff", TextShade::Light},  // white 4.80, black 4.37
           {"e500e5", TextShade::Dark},   // white 3.84, black 5.46
           {"0006B9", TextShade::Light},  // either case
           {"", TextShade::Dark},         // no colour: the page's white
       }) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(TextOn(colour), want);
  }
  for (const auto colour : LabelColors) {
    SCOPED_TRACE(std::string(colour));
    EXPECT_GE(Contrast(colour, TextOn(colour) == TextShade::Dark ? "000000" : "ffffff"), 4.5);
  }
}

TEST(OfferedColor, IsOneOfTheTenInEitherCase) {
  struct Case {
    std::string colour;
    std::optional<std::string_view> want;
  };
  for (const auto& [colour, want] : std::vector<Case>{
           {"ff0000", "ff0000"},
           {"0006B9", "0006b9"},
           {"E500E5", "e500e5"},
           {"000000", std::nullopt},  // a valid colour of no offered background
           {"ff000", std::nullopt},
           {"ff00000", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(OfferedColor(colour), want);
  }
}

}  // namespace
}  // namespace vrn::domain::color
