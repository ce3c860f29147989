#include <gtest/gtest.h>

#include <string>

#include "domain/id/refusal_testing.h"

namespace vrn::domain::id {
namespace {

TEST(Refuse, ThrowsTheModalErrorPageNamingTheRefusingLine) {
  int line = 0;
  const auto r = RefusalOf([&] {
    line = __LINE__ + 1;
    Refuse(400, "Invalid <name> & more", "Too short.", "log text");
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Refusal{400, "Invalid <name> & more", "Too short.", "log text"}));
  EXPECT_EQ(r->createdAt, __FILE__ ":" + std::to_string(line));
}

}  // namespace
}  // namespace vrn::domain::id
