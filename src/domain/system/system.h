#pragma once
// The site-wide settings: whether the global message is shown, from when and
// until when, and whether self-registration is open. One stored row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/timeutil/time.h"

namespace vrn::domain::system {

struct SystemSettings {
  int64_t Id = 0;
  bool IsDisplayGlobalMessage = false;
  bool IsAccessAllowed = false;  // stored and shown; nothing else acts on it
  bool IsRegistrationAllowed = false;
  bool IsEmailVerification = false;  // stored and shown; nothing else acts on it
  bool IsGlobalMessageExpirationDate = false;
  std::string GlobalMessage;
  std::string GlobalMessageType;       // as the settings form sends it
  // The start of the message in Unix seconds, decimal; empty: shown at once.
  std::string GlobalMessageTimeStamp;
  // Midnight UTC of the last day the message is shown, when
  // IsGlobalMessageExpirationDate is set.
  platform::timeutil::Time GlobalMessageExpirationDate;
  // The end of that day in Unix seconds, as the settings page shows it to
  // its user; stored as sent and read by nothing here.
  std::string GlobalMessageExpirationDateUnix;

  // The expiry date for the settings page's date picker, "MM/DD/YYYY" in the
  // date's own time zone.
  std::string GetExpirationDateForDatePicker() const;

  // Whether the frame shows the message at that time: it is switched on and
  // not empty, its start (if any) has come, and its expiry day (if any) has
  // not passed in UTC. A start that is no decimal number never comes.
  bool IsGlobalMessageActive(platform::timeutil::Time now) const;

  friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

// A date of the settings page's date picker, "MM/DD/YYYY" with exactly two,
// two and four digits, as midnight UTC of that day; none for any other text
// and for a day the calendar does not have (02/30/2024).
std::optional<platform::timeutil::Time> ParseDatePickerDate(std::string_view text);

}  // namespace vrn::domain::system
