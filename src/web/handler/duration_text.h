#pragma once
// How the pages, print views and scripts write a span of time: its hours,
// minutes and seconds, each followed by its unit, with the parts that are
// zero left out, so that a quarter of an hour reads "15 min" and not
// "0 h 15 min 0 s". A span of no time at all reads 0 of the finest unit
// that such spans are kept in: an estimate, kept to the minute, "0 min"; a
// time needed, measured to the second, "0 s", so that a step done within a
// second reads "0 s" beside steps of "1 s" and "3 s". The parts are written
// as they are given: nothing is carried over, so 90 minutes stay "90 min"
// (the estimate on a sequence run's start page sums its cases' minutes so).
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

// The finest unit of a kind of span: estimates are kept to the minute,
// times needed to the second.
enum class FinestUnit { Minutes, Seconds };

std::string DurationText(int64_t hours, int64_t minutes, int64_t seconds, const DurationUnits& units,
                         FinestUnit finest = FinestUnit::Minutes);

}  // namespace vrn::web::handler
