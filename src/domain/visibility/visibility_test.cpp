/*
 * Checks the three accepted words and near misses: a capital letter, a leading space, empty text,
 * and "1", which is refused although Public has that number.
 */
#include "domain/visibility/visibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::domain::visibility {
namespace {

TEST(StringToVis, KnowsExactlyTheThreeWords) {
  struct Case { std::string in; std::optional<Visibility> want; };
  for (const auto& [in, want] : std::vector<Case>{
           {"public", Public},
           {"internal", Internal},
           {"private", Private},
           {"Public", std::nullopt},
           {" private", std::nullopt},
           {"", std::nullopt},
           {"1", std::nullopt},
       }) {
    // Prints the input, so a failing row can be identified.
    EXPECT_EQ(StringToVis(in), want) << in;
  }
}

}  // namespace
}  // namespace vrn::domain::visibility
