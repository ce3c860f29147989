#pragma once
// The site-wide settings: whether the global message is shown and until
// when, and whether self-registration is open. One stored row, id 1.

#include <cstdint>
#include <string>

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
  std::string GlobalMessageTimeStamp;  // as the settings page sends it
  platform::timeutil::Time GlobalMessageExpirationDate;
  std::string GlobalMessageExpirationDateUnix;  // as the settings page sends it

  // The expiry date for the settings page's date picker, "MM/DD/YYYY" in the
  // date's own time zone.
  std::string GetExpirationDateForDatePicker() const;

  friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

}  // namespace vrn::domain::system
