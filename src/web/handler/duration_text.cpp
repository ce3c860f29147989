/*
 * Collects the text in one string, whose being empty or not tells appendPart whether a space must
 * come first and tells DurationText whether any part was written.
 */
#include "web/handler/duration_text.h"

#include <fmt/format.h>

namespace vrn::web::handler {

namespace {

void appendPart(std::string& out, int64_t n, std::string_view unit) {
  if (n == 0) return;
  if (!out.empty()) out += ' ';
  fmt::format_to(std::back_inserter(out), "{} {}", n, unit);
}

}  // namespace

std::string DurationText(int64_t hours, int64_t minutes, int64_t seconds, const DurationUnits& units,
                         FinestUnit finest) {
  std::string out;
  appendPart(out, hours, units.hours);
  appendPart(out, minutes, units.minutes);
  appendPart(out, seconds, units.seconds);
  // Reached when all three counts are 0; a negative count is not 0 and is written with its sign.
  if (out.empty()) out = fmt::format("0 {}", finest == FinestUnit::Seconds ? units.seconds : units.minutes);
  return out;
}

}  // namespace vrn::web::handler
