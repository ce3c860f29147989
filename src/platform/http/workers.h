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
#include <string>
#include <thread>
#include <unordered_map>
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

// Threads for tasks that come on behalf of clients, shared fairly: the
// clients (by key) take their turns, one task each in the order they first
// came, and one client has at most perKey tasks running at once, however
// many it posts, so that the tasks of other clients never wait behind all
// of its own. A client's own tasks run in the order they came.
class FairWorkers {
 public:
  FairWorkers(std::size_t threads, std::size_t perKey, const std::function<void()>& started);
  // Runs what was posted and still waits, then ends the threads.
  ~FairWorkers();
  FairWorkers(const FairWorkers&) = delete;
  FairWorkers& operator=(const FairWorkers&) = delete;

  // A task must not throw: what escapes it is logged and dropped.
  void Post(const std::string& key, std::function<void()> task);

 private:
  struct Client {
    std::deque<std::function<void()>> tasks;
    std::size_t running = 0;
    bool inTurn = false;  // listed in turns_
  };
  void work();
  // Lists the client for a turn when it has a task that may run.
  void offer(const std::string& key, Client& c);

  const std::size_t perKey_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::unordered_map<std::string, Client> clients_;  // those with tasks waiting or running
  std::deque<std::string> turns_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vrn::platform::http
