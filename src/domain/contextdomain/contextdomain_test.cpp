#include "domain/contextdomain/contextdomain.h"

#include <gtest/gtest.h>

#include <thread>

namespace vrn::domain::contextdomain {
namespace {

// One test, because the record is process-wide and the order matters.
TEST(GlobalSystemSettings, StartsEmptyIsReplacedWholeAndReadersKeepTheirRecord) {
  const auto first = GetGlobalSystemSettings();
  EXPECT_EQ(*first, system::SystemSettings{});
  EXPECT_EQ(GetGlobalSystemSettings(), first);  // the same record, kept

  system::SystemSettings s;
  s.Id = 1;
  s.GlobalMessage = "maintenance tonight";
  s.IsRegistrationAllowed = true;
  SetGlobalSystemSettings(s);
  s.GlobalMessage = "changed after the save";

  const auto current = GetGlobalSystemSettings();
  EXPECT_EQ(current->GlobalMessage, "maintenance tonight");
  EXPECT_TRUE(current->IsRegistrationAllowed);
  EXPECT_EQ(first->GlobalMessage, "");  // an earlier reader's record stays as it was

  // Readers during saves always see one whole record.
  std::atomic<bool> torn{false};
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      const auto r = GetGlobalSystemSettings();
      if ((r->GlobalMessage == "even") != r->IsDisplayGlobalMessage) torn = true;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    system::SystemSettings next;
    next.GlobalMessage = i % 2 ? "odd" : "even";
    next.IsDisplayGlobalMessage = i % 2 == 0;
    SetGlobalSystemSettings(next);
  }
  reader.join();
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace vrn::domain::contextdomain
