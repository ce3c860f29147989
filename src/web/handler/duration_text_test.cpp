#include "web/handler/duration_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::web::handler {
namespace {

TEST(DurationText, LeavesOutThePartsThatAreZero) {
  const DurationUnits units{"h", "min", "s"};
  struct Case {
    int64_t h, m, s;
    std::string want;
  };
  for (const auto& [h, m, s, want] : std::vector<Case>{
           {0, 15, 0, "15 min"},
           {2, 30, 0, "2 h 30 min"},
           {1, 2, 5, "1 h 2 min 5 s"},
           {2, 0, 0, "2 h"},
           {1, 0, 5, "1 h 5 s"},  // a zero between two parts goes too
           {0, 0, 45, "45 s"},
           {0, 0, 0, "0 min"},
           {1, 90, 0, "1 h 90 min"},  // nothing is carried over
           {30, 0, 0, "30 h"},        // hours are not turned into days
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(DurationText(h, m, s, units), want);
  }
}

// No time at all reads in the finest unit its kind of span is kept in; any
// other span reads the same in both.
TEST(DurationText, NoTimeReadsInTheFinestUnit) {
  const DurationUnits units{"h", "min", "s"};
  struct Case {
    int64_t h, m, s;
    FinestUnit finest;
    std::string want;
  };
  for (const auto& [h, m, s, finest, want] : std::vector<Case>{
           {0, 0, 0, FinestUnit::Minutes, "0 min"},
           {0, 0, 0, FinestUnit::Seconds, "0 s"},
           {0, 0, 1, FinestUnit::Seconds, "1 s"},
           {0, 2, 0, FinestUnit::Seconds, "2 min"},
           {0, 2, 0, FinestUnit::Minutes, "2 min"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(DurationText(h, m, s, units, finest), want);
  }
}

TEST(DurationText, WritesTheUnitsItIsGiven) {
  EXPECT_EQ(DurationText(1, 5, 0, {"Std.", "Min.", "Sek."}), "1 Std. 5 Min.");
  EXPECT_EQ(DurationText(0, 0, 0, {"Std.", "Min.", "Sek."}), "0 Min.");
}

}  // namespace
}  // namespace vrn::web::handler
