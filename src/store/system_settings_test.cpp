/*
 * Checks the settings store against a test database: reading an empty table, inserting,
 * overwriting with empty values, updating an id that has no row, and two inserts at once. Most
 * checks look at two places, the stored row and the process-wide record, since a successful write
 * has to change both and a failed one neither. That record belongs to the process and not to the
 * fixture, so tests compare it only after a write of their own.
 */
#include "store/system_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "domain/contextdomain/contextdomain.h"
#include "store/errors.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::system::SystemSettings;
using platform::timeutil::Time;

class SystemSettingsTest : public testing::Test {
 protected:
  // Sets every field but Id to something other than its default, so that a column lost on the way
  // to the table or back shows up as a difference.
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
    // 17960 days of 86400 seconds, which is midnight UTC on 5 March 2019, the date set above.
    s.GlobalMessageExpirationDateUnix = "1551744000";
    return s;
  }

  TestDatabase db_;
  // Declared after db_, because members are initialized in that order and the store needs the
  // engine.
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
  cleared.Id = s.Id;
  cleared.GlobalMessageType = "info";
  store_.UpdateSystemSettings(cleared);
  EXPECT_EQ(store_.GetSystemSettings(), cleared);
  EXPECT_EQ(*domain::contextdomain::GetGlobalSystemSettings(), cleared);

  SystemSettings again = full();
  again.Id = s.Id;
  store_.UpdateSystemSettings(again);
  EXPECT_EQ(store_.GetSystemSettings(), again);
}

// An update that reaches no row would be a save reported as done that no
// later start reads back.
TEST_F(SystemSettingsTest, UpdateOfARowThatIsNotStoredFailsAndChangesNothing) {
  SystemSettings notStored = full();
  notStored.Id = 1;
  EXPECT_THROW(store_.UpdateSystemSettings(notStored), Error);
  EXPECT_EQ(store_.GetSystemSettings(), SystemSettings{});

  SystemSettings stored = full();
  store_.InsertSystemSettings(stored);
  const auto current = domain::contextdomain::GetGlobalSystemSettings();
  // The one stored row has id 1: 0 is the id of a record that was never stored, 2 one that no row
  // has yet.
  for (const int64_t id : {0, 2}) {
    SCOPED_TRACE(id);
    SystemSettings other;
    other.Id = id;
    EXPECT_THROW(store_.UpdateSystemSettings(other), Error);
    EXPECT_EQ(domain::contextdomain::GetGlobalSystemSettings(), current);
  }
  EXPECT_EQ(store_.GetSystemSettings(), stored);
}

// Two first saves at once, each on a thread of its own and each an insert,
// as neither found a row before: one row is left, holding one of the two,
// and it is the process-wide record.
TEST_F(SystemSettingsTest, TwoFirstSavesAtOnceLeaveOneRow) {
  TestWorld world(db_.Engine());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    db_.Engine().Exec("DELETE FROM system_settings");
    std::vector<SystemSettings> saves(2, full());
    saves[0].GlobalMessage = "first";
    saves[1].GlobalMessage = "second";
    // Each thread waits until both are running, which makes it likely that the two inserts
    // overlap.
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (auto& s : saves) {
      threads.emplace_back([&] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        // Each thread has a store object of its own, so the writes must exclude each other across
        // objects.
        SystemSettingsSQL(db_.Engine()).InsertSystemSettings(s);
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(world.Count("system_settings"), 1);
    const SystemSettings stored = store_.GetSystemSettings();
    // The comparison includes Id, which holds for either save because the later one takes over the
    // id of the row it finds.
    EXPECT_TRUE(stored == saves[0] || stored == saves[1]) << stored.GlobalMessage;
    EXPECT_EQ(*domain::contextdomain::GetGlobalSystemSettings(), stored);
  }
}

}  // namespace
}  // namespace vrn::store
