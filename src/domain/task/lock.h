#pragma once
// A lock per user name, shared by the whole process. A task list is changed
// by reading it, changing it in memory and saving it, in separate
// transactions; two requests that do this for one user at once would pick
// the same index for their new tasks, and the later save would lose one.
// Holding the user's lock around the three makes them take turns.

#include <memory>
#include <string>

namespace vrn::domain::task {

class ListLock {
 public:
  // Waits until no other holder of the lock of that user name is left.
  explicit ListLock(std::string user);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  ListLock(ListLock&& other) noexcept;
  ListLock& operator=(ListLock&&) = delete;

 private:
  struct Entry;
  struct Registry;
  static Registry& registry();

  std::string user_;
  std::shared_ptr<Entry> entry_;  // null once moved from
};

}  // namespace vrn::domain::task
