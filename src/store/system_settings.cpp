#include "store/system_settings.h"

#include <mutex>
#include <optional>

#include "domain/contextdomain/contextdomain.h"
#include "store/errors.h"
#include "store/transactions.h"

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

namespace {

// Held by every write from its transaction until the process-wide record is
// set, so that of two writes at once the record ends as the row the later
// one left.
std::mutex& writing() {
  static std::mutex mu;
  return mu;
}

void updateRow(mapper::Querier& q, const SystemSettings& s) {
  SystemSettings row = s;
  CheckSingleRowUpdate(q.Update(systemSettingsTable(), row, mapper::AllColumns(), {mapper::Eq("id", s.Id)}));
}

}  // namespace

domain::system::SystemSettings SystemSettingsSQL::GetSystemSettings() const {
  return e_->Get(systemSettingsTable()).value_or(domain::system::SystemSettings{});
}

// The read and the write share one write transaction: two first saves at
// once would both read no row and add one each.
void SystemSettingsSQL::InsertSystemSettings(domain::system::SystemSettings& s) const {
  const std::lock_guard lock(writing());
  InTransaction(*e_, [&](mapper::Querier& q) {
    const std::optional<domain::system::SystemSettings> stored = q.Get(systemSettingsTable());
    if (!stored) {
      q.Insert(systemSettingsTable(), s);
      return;
    }
    s.Id = stored->Id;
    updateRow(q, s);
  });
  domain::contextdomain::SetGlobalSystemSettings(s);
}

void SystemSettingsSQL::UpdateSystemSettings(const domain::system::SystemSettings& s) const {
  const std::lock_guard lock(writing());
  updateRow(*e_, s);
  domain::contextdomain::SetGlobalSystemSettings(s);
}

}  // namespace vrn::store
