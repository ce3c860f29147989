#pragma once
// A lock per user name, shared by the whole process. A task list is changed
// by reading it, changing it in memory and saving it, in separate
// transactions; two requests that do this for one user at once would pick
// the same index for their new tasks, and the later save would lose one.
// Holding the user's lock around the three makes them take turns.

#include <string>

#include "platform/keylock/keylock.h"

namespace vrn::domain::task {

class ListLock {
 public:
  // Waits until no other holder of the lock of that user name is left.
  explicit ListLock(std::string user);
  ListLock(ListLock&& other) noexcept = default;

 private:
  static platform::keylock::Table& table();

  platform::keylock::Lock lock_;
};

}  // namespace vrn::domain::task
