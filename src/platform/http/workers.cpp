#include "platform/http/workers.h"

#include <exception>

#include "platform/log/log.h"

namespace vrn::platform::http {

Workers::Workers(std::size_t threads, const std::function<void()>& started) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, started] {
      if (started) started();
      work();
    });
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mu_);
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

}  // namespace vrn::platform::http
