#include "domain/system/system.h"

#include <fmt/format.h>

namespace vrn::domain::system {

std::string SystemSettings::GetExpirationDateForDatePicker() const {
  const auto& d = GlobalMessageExpirationDate;
  return fmt::format("{:02}/{:02}/{:04}", d.Month(), d.Day(), d.Year());
}

}  // namespace vrn::domain::system
