#pragma once
// The threads that run handlers: each task runs on the first thread free,
// in the order the tasks came. Each thread calls started on itself before
// it runs anything, for settings that belong to a thread (such as the
// allocator's arena it takes its memory from). Internal to the server.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vrn::platform::http {

class Workers {
 public:
  Workers(std::size_t threads, const std::function<void()>& started);
  // Runs what was posted and still waits, then ends the threads.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // A task must not throw: what escapes it is logged and dropped.
  void Post(std::function<void()> task);

 private:
  void work();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vrn::platform::http
