/*
 * Checks the default mail records and the address text built from them.
 */
#include "email/email.h"

#include <gtest/gtest.h>

namespace vrn::email {
namespace {

TEST(Email, DefaultsToPort25WithoutHostOrAccount) {
  // Resets the shared records, so the checks depend on no earlier state.
  InitDefaults();
  EXPECT_EQ(configuration.GetAddress(), ":25");
  EXPECT_EQ(authentication.Username, "");
  EXPECT_EQ(authentication.Password, "");
  configuration.Hostname = "mail";
  EXPECT_EQ(configuration.GetAddress(), "mail:25");
}

}  // namespace
}  // namespace vrn::email
