/*
 * Converts the message's expiry date to and from the date picker's text, and decides from the
 * switch, the text, the start and the expiry day whether the message is active at a given time.
 */
#include "domain/system/system.h"

#include <fmt/format.h>

#include "platform/text/text.h"

namespace vrn::domain::system {

std::string SystemSettings::GetExpirationDateForDatePicker() const {
  const auto& d = GlobalMessageExpirationDate;
  return fmt::format("{:02}/{:02}/{:04}", d.Month(), d.Day(), d.Year());
}

std::optional<platform::timeutil::Time> ParseDatePickerDate(std::string_view text) {
  constexpr std::string_view kShape = "00/00/0000";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Checking each character first leaves only digits for std::stoi, which would accept "+1" and
    // throw on letters.
    if (kShape[i] == '/' ? text[i] != '/' : !digit) return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t n) { return std::stoi(std::string(text.substr(from, n))); };
  const int month = number(0, 2);
  const int day = number(3, 2);
  const int year = number(6, 4);
  // The calendar carries a day it does not have over into the next month.
  const auto date = platform::timeutil::Time::FromCivil(year, month, day, 0, 0, 0);
  // 02/30/2024 comes back as 1 March, differs from what was typed and is refused.
  if (date.Year() != year || date.Month() != month || date.Day() != day) return std::nullopt;
  return date;
}

bool SystemSettings::IsGlobalMessageActive(platform::timeutil::Time now) const {
  if (!IsDisplayGlobalMessage || GlobalMessage.empty()) return false;
  if (!GlobalMessageTimeStamp.empty()) {
    const auto start = platform::text::ParseInt64(GlobalMessageTimeStamp);
    if (!start || now.Unix() < *start) return false;
  }
  if (!IsGlobalMessageExpirationDate) return true;
  constexpr int64_t kDay = 24 * platform::timeutil::kHour;
  // The stored midnight begins the last day, so a day is added: 15 June stays active until just
  // before 16 June, 00:00.
  return now < GlobalMessageExpirationDate.Add(kDay);
}

}  // namespace vrn::domain::system
