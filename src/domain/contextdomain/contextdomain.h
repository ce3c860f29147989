#pragma once
// The process-wide current system settings. A save replaces the record as a
// whole; a record once handed out never changes, so a reader keeps a
// consistent record for as long as it holds it.

#include <memory>

#include "domain/system/system.h"

namespace vrn::domain::contextdomain {

// The current record; before anything was set, an empty record that is kept
// as the current one.
std::shared_ptr<const system::SystemSettings> GetGlobalSystemSettings();

// Makes a copy of s the current record.
void SetGlobalSystemSettings(const system::SystemSettings& s);

}  // namespace vrn::domain::contextdomain
