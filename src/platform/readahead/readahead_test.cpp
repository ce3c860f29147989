/*
 * Runs ReadAhead with tiny limits against producers and consumers that end normally, stop early or
 * throw. The producer lambdas run on the second thread and the consumer lambdas on the test's own,
 * so the count of items made is atomic where the consumer reads it during the run. Other captured
 * variables are read by the test only after ReadAhead has returned, when the producer thread has
 * been joined.
 */
#include "platform/readahead/readahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vrn::platform::readahead {
namespace {

// Batches of three items, at most two of them waiting.
constexpr Limits kSmall{3, 2};

// Items 0, 1, ... as texts, so that a moved-from item would show.
auto counting(int count, std::atomic<int>& made) {
  return [count, &made](const auto& put) {
    for (int i = 0; i < count; ++i) {
      std::string item = std::to_string(i);
      // Counted before put, which may block, so an item still waiting to be handed over is
      // included in made.
      ++made;
      if (!put(item)) return;
    }
  };
}

TEST(ReadAhead, HandsEveryItemOverInOrderOnTheCallersThread) {
  // The counts lie around the batch size of 3: nothing at all, a partial batch, exactly one or two
  // full ones, one item more, and with 50 enough to fill the queue repeatedly.
  for (const int count : {0, 1, 2, 3, 4, 6, 7, 50}) {
    SCOPED_TRACE(count);
    std::atomic<int> made = 0;
    std::vector<std::string> got;
    std::thread::id producer;
    const auto caller = std::this_thread::get_id();
    ReadAhead<std::string>(
        [&](const auto& put) {
          producer = std::this_thread::get_id();
          counting(count, made)(put);
        },
        [&](std::string& item) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          got.push_back(item);
          // Never more ahead than the batch being made, those ready and
          // the one being consumed.
          EXPECT_LE(made - static_cast<int>(got.size()), static_cast<int>((kSmall.batches + 2) * kSmall.batch));
          return true;
        },
        kSmall);
    // produce is called even when count is 0, so producer is set in each round.
    EXPECT_NE(producer, caller);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], std::to_string(i));
  }
}

TEST(ReadAhead, AConsumerThatIsDoneStopsTheProducer) {
  std::atomic<int> made = 0;
  bool toldToStop = false;
  int consumed = 0;
  ReadAhead<std::string>(
      [&](const auto& put) {
        // The loop has no end of its own: if put never returned false, the test would hang instead
        // of failing.
        for (int i = 0;; ++i) {
          std::string item = std::to_string(i);
          ++made;
          if (!put(item)) break;
        }
        toldToStop = true;
        // What fails after the consumer was done is nobody's answer.
        throw std::runtime_error("read on after the end");
      },
      [&](std::string&) { return ++consumed < 5; }, kSmall);
  EXPECT_EQ(consumed, 5);
  EXPECT_TRUE(toldToStop);
  // At most 5 + 12 = 17 items, however the two threads are scheduled.
  EXPECT_LE(made, 5 + static_cast<int>((kSmall.batches + 2) * kSmall.batch));
}

TEST(ReadAhead, FailuresReachTheCallerOnceBothSidesEnded) {
  struct Case {
    const char* what;
    int failAfter;     // items the producer makes before it throws, -1: never
    int consumeUntil;  // items consumed before the consumer throws, -1: never
    std::string want;
    int wantConsumed;
  };
  // Seven items make two full batches and one item left over, so the first case also shows that a
  // partial batch arrives before the failure. In the last case the producer is held back at 12
  // items while the consumer works on its second batch, and so never gets as far as its own throw
  // after 20.
  for (const auto& [what, failAfter, consumeUntil, want, wantConsumed] : std::vector<Case>{
           {"the producer's, after what it made", 7, -1, "read failed", 7},
           {"the producer's, before anything", 0, -1, "read failed", 0},
           {"the consumer's", -1, 4, "write failed", 4},
           {"the consumer's before the producer's", 20, 4, "write failed", 4},
       }) {
    SCOPED_TRACE(what);
    int consumed = 0;
    std::string thrown;
    try {
      ReadAhead<std::string>(
          [&, failAfter = failAfter](const auto& put) {
            // With a negative failAfter only a false put ends the loop, and the throw below it is
            // not reached.
            for (int i = 0; failAfter < 0 || i < failAfter; ++i) {
              std::string item = std::to_string(i);
              if (!put(item)) return;
            }
            throw std::runtime_error("read failed");
          },
          [&, consumeUntil = consumeUntil](std::string&) {
            // Throws before counting: with consumeUntil 4 the fifth item raises the error and
            // consumed stays at 4.
            if (consumed == consumeUntil) throw std::logic_error("write failed");
            ++consumed;
            return true;
          },
          kSmall);
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, want);
    EXPECT_EQ(consumed, wantConsumed);
  }
}

}  // namespace
}  // namespace vrn::platform::readahead
