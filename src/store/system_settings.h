#pragma once
// SystemSettingsSQL: the one stored row of the site-wide settings in the
// table "system_settings", which the mapper makes from the record.
// Every successful insert or update also makes the record the process-wide
// current settings; of two writes at once, the record ends as the stored row.

#include "domain/system/system.h"
#include "platform/mapper/engine.h"
#include "platform/mapper/table.h"
#include "ports/system_settings.h"

namespace vrn::store {

const platform::mapper::Table<domain::system::SystemSettings>& systemSettingsTable();

class SystemSettingsSQL : public ports::SystemSettings {
 public:
  explicit SystemSettingsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The first stored row, or the empty record when there is none.
  domain::system::SystemSettings GetSystemSettings() const override;
  // Inserts s as the row when none is stored, and writes its new id back
  // into s. A row stored meanwhile (by a first save at the same time) stays
  // the only one: s is written over it and takes its id, as an update would.
  void InsertSystemSettings(domain::system::SystemSettings& s) const override;
  // Writes every field of s into the row of s's id, empty texts and an
  // unset date included, so that a cleared message stays cleared, also after
  // a restart. An id that no row has is an Error, and nothing changes.
  void UpdateSystemSettings(const domain::system::SystemSettings& s) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
