#pragma once
// How the pages, print views and scripts write a span of time: its hours,
// minutes and seconds, each followed by its unit, with the parts that are
// zero left out, so that a quarter of an hour reads "15 min" and not
// "0 h 15 min 0 s". A span of no time at all reads "0 min". The parts are
// written as they are given: nothing is carried over, so 90 minutes stay
// "90 min" (the estimate on a sequence run's start page sums its cases'
// minutes so).
//
// static/js/common.js writes the sequence forms' estimate by the same rule
// (durationText); a change here belongs there as well.

#include <cstdint>
#include <string>
#include <string_view>

namespace vrn::web::handler {

// The units' short names as the translations give them ("h", "min", "s").
struct DurationUnits {
  std::string_view hours;
  std::string_view minutes;
  std::string_view seconds;
};

std::string DurationText(int64_t hours, int64_t minutes, int64_t seconds, const DurationUnits& units);

}  // namespace vrn::web::handler
