/*
 * Runs posted tasks on a fixed set of threads, either in one common queue or in turns between
 * keys. In both classes Post changes the queues under mu_ and wakes a thread, and work takes a
 * task under the lock but runs it without, so tasks may overlap and may post more. The destructors
 * set ending_, wake every thread and join them, which returns once the queued tasks have run.
 */
#include "platform/http/workers.h"

#include <algorithm>
#include <exception>

#include "platform/log/log.h"

namespace vrn::platform::http {

Workers::Workers(std::size_t threads, const std::function<void()>& started) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    // The lambda holds its own copy of started, since the constructor may return before the thread
    // gets to call it.
    threads_.emplace_back([this, started] {
      if (started) started();
      work();
    });
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so that a worker cannot miss it between testing the wait's condition and
    // falling asleep.
    ending_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void Workers::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void Workers::work() {
  std::unique_lock lock(mu_);
  while (true) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    // Waking with an empty queue happens only when ending; while tasks remain, ending_ alone does
    // not stop the thread.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      VRN_LOG_ERROR("http: a worker's task failed: {}", e.what());
    } catch (...) {
      VRN_LOG_ERROR("http: a worker's task failed");
    }
    // What the task held goes before the lock is taken again.
    task = nullptr;
    lock.lock();
  }
}

namespace {

void runLogged(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    VRN_LOG_ERROR("http: a worker's task failed: {}", e.what());
  } catch (...) {
    VRN_LOG_ERROR("http: a worker's task failed");
  }
}

}  // namespace

// perKey is raised to at least 1: with 0, offer would list no client and the destructor would wait
// forever for clients_ to empty.
FairWorkers::FairWorkers(std::size_t threads, std::size_t perKey, const std::function<void()>& started)
    : perKey_(std::max<std::size_t>(1, perKey)) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, started] {
      if (started) started();
      work();
    });
  }
}

FairWorkers::~FairWorkers() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void FairWorkers::Post(const std::string& key, std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    Client& c = clients_[key];
    c.tasks.push_back(std::move(task));
    offer(key, c);
  }
  wake_.notify_one();
}

// Needs mu_ held. inTurn keeps a key in turns_ at most once, and a listed client has a waiting
// task, which work relies on when it takes the front one. With perKey 1, a client with a task
// running is not listed until that task ends.
void FairWorkers::offer(const std::string& key, Client& c) {
  if (c.inTurn || c.tasks.empty() || c.running >= perKey_) return;
  c.inTurn = true;
  turns_.push_back(key);
}

void FairWorkers::work() {
  std::unique_lock lock(mu_);
  while (true) {
    // Ending, a thread stays while tasks run, which may list more.
    wake_.wait(lock, [this] { return !turns_.empty() || (ending_ && clients_.empty()); });
    if (turns_.empty()) return;
    const std::string key = std::move(turns_.front());
    turns_.pop_front();
    Client& c = clients_.at(key);
    c.inTurn = false;
    std::function<void()> task = std::move(c.tasks.front());
    c.tasks.pop_front();
    ++c.running;
    // The client's next task waits for its next turn, behind the others'.
    offer(key, c);
    lock.unlock();
    runLogged(task);
    // What the task held goes before the lock is taken again.
    task = nullptr;
    lock.lock();
    // The entry is still there, because it is erased only when running is 0 and this task is still
    // counted.
    Client& after = clients_.at(key);
    --after.running;
    if (after.tasks.empty() && after.running == 0) {
      clients_.erase(key);
      // Threads that wait for the last client to go must all see that clients_ is empty, so that
      // each can return.
      if (ending_) wake_.notify_all();
    } else {
      offer(key, after);
      wake_.notify_one();
    }
  }
}

}  // namespace vrn::platform::http
