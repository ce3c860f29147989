#include "store/system_settings.h"

#include <gtest/gtest.h>

#include "domain/contextdomain/contextdomain.h"
#include "store/test_database.h"

namespace vrn::store {
namespace {

using domain::system::SystemSettings;
using platform::timeutil::Time;

class SystemSettingsTest : public testing::Test {
 protected:
  SystemSettings full() {
    SystemSettings s;
    s.IsDisplayGlobalMessage = true;
    s.IsAccessAllowed = true;
    s.IsRegistrationAllowed = true;
    s.IsEmailVerification = true;
    s.IsGlobalMessageExpirationDate = true;
    s.GlobalMessage = "Maintenance on Friday";
    s.GlobalMessageType = "warning";
    s.GlobalMessageTimeStamp = "1552000000";
    s.GlobalMessageExpirationDate = Time::FromCivil(2019, 3, 5, 0, 0, 0);
    s.GlobalMessageExpirationDateUnix = "1551744000";
    return s;
  }

  TestDatabase db_;
  SystemSettingsSQL store_{db_.Engine()};
};

TEST_F(SystemSettingsTest, AnEmptyTableReadsAsTheEmptyRecord) {
  EXPECT_EQ(store_.GetSystemSettings(), SystemSettings{});
}

TEST_F(SystemSettingsTest, InsertRoundTripsAndBecomesTheCurrentRecord) {
  SystemSettings s = full();
  store_.InsertSystemSettings(s);
  EXPECT_EQ(s.Id, 1);
  EXPECT_EQ(store_.GetSystemSettings(), s);
  EXPECT_EQ(*domain::contextdomain::GetGlobalSystemSettings(), s);
}

TEST_F(SystemSettingsTest, UpdateWritesEveryFieldSoThatAClearedMessageSticks) {
  SystemSettings s = full();
  store_.InsertSystemSettings(s);

  SystemSettings cleared;  // all flags false, texts empty, no date
  cleared.Id = 77;         // ignored: the update goes to row 1
  cleared.GlobalMessageType = "info";
  store_.UpdateSystemSettings(cleared);

  SystemSettings want = cleared;
  want.Id = 1;
  EXPECT_EQ(store_.GetSystemSettings(), want);
  EXPECT_EQ(*domain::contextdomain::GetGlobalSystemSettings(), cleared);

  SystemSettings again = full();
  store_.UpdateSystemSettings(again);
  again.Id = 1;
  EXPECT_EQ(store_.GetSystemSettings(), again);
}

TEST_F(SystemSettingsTest, UpdateWithoutARowChangesNothingAndIsNoError) {
  SystemSettings s = full();
  EXPECT_NO_THROW(store_.UpdateSystemSettings(s));
  EXPECT_EQ(store_.GetSystemSettings(), SystemSettings{});
}

}  // namespace
}  // namespace vrn::store
