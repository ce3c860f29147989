#pragma once
// What the web may ask of the system settings store
// (store::SystemSettingsSQL).

#include "domain/system/system.h"

namespace vrn::ports {

class SystemSettings {
 public:
  virtual ~SystemSettings() = default;
  // The stored settings, or empty ones when none are stored.
  virtual domain::system::SystemSettings GetSystemSettings() const = 0;
  // Both also make the settings the process-wide record on success.
  virtual void InsertSystemSettings(domain::system::SystemSettings& s) const = 0;
  virtual void UpdateSystemSettings(const domain::system::SystemSettings& s) const = 0;
};

}  // namespace vrn::ports
