#include "platform/http/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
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

}  // namespace
}  // namespace vrn::platform::http
