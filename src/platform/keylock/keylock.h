#pragma once
// Mutexes by name. Holders of one name in a table take turns; holders of
// different names never wait for each other. A name has an entry only while
// someone holds or waits for it, so a table stays as small as the traffic.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vrn::platform::keylock {

class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

 private:
  friend class Lock;
  struct Entry {
    std::mutex mu;
    int holders = 0;  // holding or waiting; guarded by the table's mu_
  };

  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

// Holds the name in the table from construction to destruction. The table
// must outlive the lock.
class Lock {
 public:
  // Waits until no other holder of the name is left.
  Lock(Table& table, std::string name);
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&&) = delete;

 private:
  Table* table_;
  std::string name_;
  std::shared_ptr<Table::Entry> entry_;  // null once moved from
};

}  // namespace vrn::platform::keylock
