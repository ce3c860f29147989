#include "platform/http/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vrn::platform::http {
namespace {

using namespace std::chrono_literals;

// One thread runs the tasks in the order they came, goes on after one that
// throws, and runs those still waiting when the workers go.
TEST(Workers, RunsEveryTaskInOrderPastOneThatThrows) {
  std::vector<int> ran;
  {
    Workers workers(1, {});
    workers.Post([] { std::this_thread::sleep_for(50ms); });  // the rest wait behind it
    for (int i = 0; i < 5; ++i) {
      workers.Post([&ran, i] {
        ran.push_back(i);
        if (i == 2) throw std::runtime_error("task failed");
      });
    }
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Workers, SetsUpEachThreadBeforeItRunsATask) {
  std::mutex mu;
  std::set<std::thread::id> setUp;
  std::atomic<int> ran{0};
  {
    Workers workers(3, [&] {
      std::this_thread::sleep_for(20ms);
      std::lock_guard lock(mu);
      setUp.insert(std::this_thread::get_id());
    });
    for (int i = 0; i < 30; ++i) {
      workers.Post([&] {
        {
          std::lock_guard lock(mu);
          EXPECT_EQ(setUp.count(std::this_thread::get_id()), 1u);
        }
        std::this_thread::sleep_for(5ms);
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran, 30);
  EXPECT_EQ(setUp.size(), 3u);
}

// A client whose tasks take every thread it may have does not hold up
// another's: with two threads and one task running per client, the other
// client's task runs while the first one's wait, and each client's tasks
// run in the order they came.
TEST(FairWorkers, OneClientsTasksDoNotHoldUpAnothers) {
  std::mutex mu;
  std::condition_variable changed;
  bool released = false;
  std::vector<int> ran;
  std::atomic<bool> otherRan{false};
  {
    FairWorkers workers(2, 1, {});
    for (int i = 0; i < 5; ++i) {
      workers.Post("10.0.0.1", [&, i] {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return released; });
        ran.push_back(i);
      });
    }
    workers.Post("10.0.0.2", [&] { otherRan = true; });
    for (int i = 0; i < 200 && !otherRan; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(otherRan);
    {
      std::lock_guard lock(mu);
      EXPECT_TRUE(ran.empty());  // the first client's tasks still wait for their first
      released = true;
    }
    changed.notify_all();
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The clients take turns: tasks of three clients posted in a burst run one
// of each in turn, not all of the first client's first.
TEST(FairWorkers, ClientsTakeTurns) {
  std::mutex mu;
  std::vector<std::string> ran;
  {
    FairWorkers workers(1, 1, {});
    std::atomic<bool> started{false};
    std::atomic<bool> go{false};
    workers.Post("hold", [&] {
      started = true;
      while (!go) std::this_thread::sleep_for(1ms);
    });
    while (!started) std::this_thread::sleep_for(1ms);
    for (const std::string key : {"a", "a", "a", "b", "b", "c"}) {
      workers.Post(key, [&, key] {
        std::lock_guard lock(mu);
        ran.push_back(key);
      });
    }
    go = true;
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "a", "b", "a"}));
}

}  // namespace
}  // namespace vrn::platform::http
