/*
 * Exercises Gate by itself, with no hashing: the limit on concurrent callers, the slot's return
 * after a throw, and the minimum of one slot.
 */
#include "store/password.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vrn::store {
namespace {

TEST(Gate, LetsAtMostItsSlotsThroughAtOnce) {
  Gate gate(2);
  std::atomic<int> inside = 0;
  std::atomic<int> most = 0;
  std::atomic<int> done = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      gate.Through([&] {
        const int now = ++inside;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends once most is at least now and no higher
        // peak is lost.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // long enough for the others to pile up
        --inside;
      });
      ++done;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(done, 8);
  EXPECT_LE(most, 2);
  EXPECT_EQ(gate.Passed(), 8u);
}

TEST(Gate, AFailingCallerGivesItsSlotBack) {
  Gate gate(1);
  EXPECT_THROW(gate.Through([]() -> int { throw std::runtime_error("hash failed"); }), std::runtime_error);
  EXPECT_EQ(gate.Through([] { return 7; }), 7);  // would wait forever with the slot still taken
}

// max(1, 0) gives 1; with 0 slots, busy_ < slots_ could never hold and the first caller would wait
// forever.
TEST(Gate, HasOneSlotAtLeast) { EXPECT_EQ(Gate(0).Slots(), 1); }

}  // namespace
}  // namespace vrn::store
