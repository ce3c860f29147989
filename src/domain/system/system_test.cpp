#include "domain/system/system.h"

#include <gtest/gtest.h>

namespace vrn::domain::system {
namespace {

using platform::timeutil::Time;

TEST(SystemSettings, ExpirationDateForTheDatePickerIsInTheDatesOwnZone) {
  struct Case {
    Time date;
    const char* want;
  };
  for (const auto& [date, want] : std::vector<Case>{
           {Time::FromCivil(2019, 3, 5, 12, 0, 0), "03/05/2019"},
           {Time::FromCivil(2018, 12, 31, 0, 0, 0), "12/31/2018"},
           // 23:30 on 31 December at -02:00 is already 1 January in UTC.
           {Time::FromCivil(2018, 12, 31, 23, 30, 0, 0, -2 * 3600), "12/31/2018"},
           {Time(), "01/01/0001"},
       }) {
    SystemSettings s;
    s.GlobalMessageExpirationDate = date;
    EXPECT_EQ(s.GetExpirationDateForDatePicker(), want);
  }
}

}  // namespace
}  // namespace vrn::domain::system
