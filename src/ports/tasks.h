#pragma once
// What the web may ask of the task list store (store::TaskSQL meets every
// interface here).

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/task/lock.h"
#include "domain/task/task.h"
#include "domain/user/user.h"

namespace vrn::ports {

class TaskAssigneeGetter {
 public:
  virtual ~TaskAssigneeGetter() = default;
  // The users with an open task on the test, each once, sorted by name;
  // NotFound when the test is gone.
  virtual std::vector<domain::user::User> GetAssigneesForTest(const domain::id::TestID& test) const = 0;
};

// Changing a list is reading it, changing it in memory and saving it: hold
// Lock(username) around the three, or two requests for one user pick the
// same index for their new tasks and one of them is lost.
class TaskListAdder {
 public:
  virtual ~TaskListAdder() = default;
  [[nodiscard]] virtual domain::task::ListLock Lock(const std::string& username) const = 0;
  // Saves the whole list.
  virtual void Add(const domain::task::List& list) const = 0;
  // Saves the whole lists of several users at once: all of them, or on a
  // failure none. Whoever holds more than one lock takes them in ascending
  // order of the user names, so that two such holders never wait for each
  // other.
  virtual void AddLists(const std::vector<domain::task::List>& lists) const = 0;
};

// The user's list by user name; an empty one when the user has none. Throws
// when it cannot be read.
class TaskListGetter {
 public:
  virtual ~TaskListGetter() = default;
  virtual domain::task::List Get(const std::string& userName) const = 0;
};

}  // namespace vrn::ports
