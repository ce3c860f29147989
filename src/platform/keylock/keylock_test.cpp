#include "platform/keylock/keylock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace vrn::platform::keylock {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The long waits only end a broken run: a free name is taken at once.
TEST(KeyLock, HoldersOfOneNameTakeTurns) {
  Table table;
  std::optional<Lock> held(std::in_place, table, "a");
  auto otherName = std::async(std::launch::async, [&] { const Lock lock(table, "b"); });
  EXPECT_EQ(otherName.wait_for(seconds(30)), std::future_status::ready);
  auto sameName = std::async(std::launch::async, [&] { const Lock lock(table, "a"); });
  EXPECT_EQ(sameName.wait_for(milliseconds(50)), std::future_status::timeout);
  held.reset();
  EXPECT_EQ(sameName.wait_for(seconds(30)), std::future_status::ready);
}

TEST(KeyLock, TablesDoNotShareNames) {
  Table one, two;
  const Lock held(one, "a");
  auto other = std::async(std::launch::async, [&] { const Lock lock(two, "a"); });
  EXPECT_EQ(other.wait_for(seconds(30)), std::future_status::ready);
}

// A moved lock is released once, by its new holder, and the name can be
// taken again afterwards.
TEST(KeyLock, AMovedLockIsReleasedByItsNewHolder) {
  Table table;
  std::optional<Lock> moved;
  {
    Lock first(table, "a");
    moved.emplace(std::move(first));
  }
  auto waiting = std::async(std::launch::async, [&] { const Lock lock(table, "a"); });
  EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
  moved.reset();
  EXPECT_EQ(waiting.wait_for(seconds(30)), std::future_status::ready);
  const Lock again(table, "a");
}

}  // namespace
}  // namespace vrn::platform::keylock
