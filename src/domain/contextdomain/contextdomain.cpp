/*
 * Keeps the current settings as a shared pointer to a constant record; the mutex guards only the
 * pointer, so readers use their record without holding the lock.
 */
#include "domain/contextdomain/contextdomain.h"

#include <mutex>

namespace vrn::domain::contextdomain {
namespace {

std::mutex globalSystemSettingsMu;
std::shared_ptr<const system::SystemSettings> globalSystemSettings;

}  // namespace

std::shared_ptr<const system::SystemSettings> GetGlobalSystemSettings() {
  std::lock_guard lock(globalSystemSettingsMu);
  if (!globalSystemSettings) globalSystemSettings = std::make_shared<const system::SystemSettings>();
  return globalSystemSettings;
}

void SetGlobalSystemSettings(const system::SystemSettings& s) {
  // Copied before locking, so readers wait only for the pointer change.
  auto next = std::make_shared<const system::SystemSettings>(s);
  std::lock_guard lock(globalSystemSettingsMu);
  globalSystemSettings = std::move(next);
}

}  // namespace vrn::domain::contextdomain
