#include "store/system_settings.h"

#include "domain/contextdomain/contextdomain.h"
#include "store/errors.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::system::SystemSettings;

const mapper::Table<SystemSettings>& systemSettingsTable() {
  static const auto t =
      mapper::Table<SystemSettings>("SystemSettings")
          .Column("Id", &SystemSettings::Id, mapper::kAutoID)
          .Column("IsDisplayGlobalMessage", &SystemSettings::IsDisplayGlobalMessage)
          .Column("IsAccessAllowed", &SystemSettings::IsAccessAllowed)
          .Column("IsRegistrationAllowed", &SystemSettings::IsRegistrationAllowed)
          .Column("IsEmailVerification", &SystemSettings::IsEmailVerification)
          .Column("IsGlobalMessageExpirationDate", &SystemSettings::IsGlobalMessageExpirationDate)
          .Column("GlobalMessage", &SystemSettings::GlobalMessage)
          .Column("GlobalMessageType", &SystemSettings::GlobalMessageType)
          .Column("GlobalMessageTimeStamp", &SystemSettings::GlobalMessageTimeStamp)
          .Column("GlobalMessageExpirationDate", &SystemSettings::GlobalMessageExpirationDate)
          .Column("GlobalMessageExpirationDateUnix", &SystemSettings::GlobalMessageExpirationDateUnix);
  return t;
}

SystemSettings SystemSettingsSQL::GetSystemSettings() const {
  return e_->Get(systemSettingsTable()).value_or(SystemSettings{});
}

void SystemSettingsSQL::InsertSystemSettings(SystemSettings& s) const {
  e_->Insert(systemSettingsTable(), s);
  domain::contextdomain::SetGlobalSystemSettings(s);
}

void SystemSettingsSQL::UpdateSystemSettings(const SystemSettings& s) const {
  SystemSettings row = s;
  CheckSingleRowUpdate(e_->Update(systemSettingsTable(), row, mapper::AllColumns(), {mapper::Eq("id", s.Id)}));
  domain::contextdomain::SetGlobalSystemSettings(s);
}

}  // namespace vrn::store
