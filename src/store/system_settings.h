#pragma once
// SystemSettingsSQL: the one stored row of the site-wide settings in the
// table "system_settings", which the mapper makes from the record.
// Every successful insert or update also makes the record the process-wide
// current settings.

#include "domain/system/system.h"
#include "platform/mapper/engine.h"
#include "platform/mapper/table.h"

namespace vrn::store {

const platform::mapper::Table<domain::system::SystemSettings>& systemSettingsTable();

class SystemSettingsSQL {
 public:
  explicit SystemSettingsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The first stored row, or the empty record when there is none.
  domain::system::SystemSettings GetSystemSettings() const;
  // Inserts s as a new row; an id of 0 is assigned and written back into s.
  void InsertSystemSettings(domain::system::SystemSettings& s) const;
  // Writes every field of s into the row of s's id, empty texts and an
  // unset date included, so that a cleared message stays cleared, also after
  // a restart. An id that no row has is an Error, and nothing changes.
  void UpdateSystemSettings(const domain::system::SystemSettings& s) const;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
