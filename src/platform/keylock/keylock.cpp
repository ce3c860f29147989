/*
 * Takes a named mutex in two steps: it counts itself into the name's entry under the table's
 * mutex, then waits on the entry's own.
 */
#include "platform/keylock/keylock.h"

namespace vrn::platform::keylock {

Lock::Lock(Table& table, std::string name) : table_(&table), name_(std::move(name)) {
  {
    const std::lock_guard<std::mutex> guard(table_->mu_);
    auto& entry = table_->entries_[name_];
    if (!entry) entry = std::make_shared<Table::Entry>();
    ++entry->holders;
    entry_ = entry;
  }
  // Waiting with mu_ held would block other names and the holder's release.
  entry_->mu.lock();
}

Lock::~Lock() {
  if (!entry_) return;
  entry_->mu.unlock();
  const std::lock_guard<std::mutex> guard(table_->mu_);
  if (--entry_->holders == 0) table_->entries_.erase(name_);
}

Lock::Lock(Lock&& other) noexcept
    : table_(other.table_), name_(std::move(other.name_)), entry_(std::move(other.entry_)) {}

}  // namespace vrn::platform::keylock
