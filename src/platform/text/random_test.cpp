/*
 * Checks the length, the alphabet and the uniqueness of drawn texts.
 */
#include "platform/text/random.h"

#include <gtest/gtest.h>

#include <set>

namespace vrn::platform::text {
namespace {

TEST(RandomHex, TwoLowerCaseDigitsPerByteAndNeverTheSame) {
  std::set<std::string> drawn;
  for (int i = 0; i < 100; ++i) {
    const std::string hex = RandomHex(16);
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    drawn.insert(hex);
  }
  // With 128 random bits per text, a repeat among 100 draws is practically impossible, so one
  // means broken drawing.
  EXPECT_EQ(drawn.size(), 100u);
  EXPECT_EQ(RandomHex(0), "");
}

}  // namespace
}  // namespace vrn::platform::text
