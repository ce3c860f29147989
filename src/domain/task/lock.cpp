#include "domain/task/lock.h"

#include <map>
#include <mutex>

namespace vrn::domain::task {

struct ListLock::Entry {
  std::mutex mu;
  int holders = 0;  // holding or waiting; guarded by the registry's lock
};

// The entries of the names someone holds or waits for; an entry goes when
// its last holder does, so the map stays as small as the traffic.
struct ListLock::Registry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Entry>> entries;
};

ListLock::Registry& ListLock::registry() {
  static Registry r;
  return r;
}

ListLock::ListLock(std::string user) : user_(std::move(user)) {
  Registry& r = registry();
  {
    const std::lock_guard<std::mutex> lock(r.mu);
    auto& entry = r.entries[user_];
    if (!entry) entry = std::make_shared<Entry>();
    ++entry->holders;
    entry_ = entry;
  }
  entry_->mu.lock();
}

ListLock::~ListLock() {
  if (!entry_) return;
  entry_->mu.unlock();
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mu);
  if (--entry_->holders == 0) r.entries.erase(user_);
}

ListLock::ListLock(ListLock&& other) noexcept
    : user_(std::move(other.user_)), entry_(std::move(other.entry_)) {}

}  // namespace vrn::domain::task
