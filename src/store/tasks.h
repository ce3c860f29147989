#pragma once
// TaskSQL: each user's task list. A save never deletes: it inserts the
// items not stored yet and, for the stored ones (the same index in the same
// list), writes only their done flag. A list is read back with what the task
// pages show: the project with its image, the author's name and the name of
// the referenced case, sequence or SUT version.
//
// Changing a list is a read, a change in memory and a save: every caller
// holds Lock(user) around the three, so that two requests for one user do
// not pick the same index for their new tasks and lose one.

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/task/lock.h"
#include "domain/task/task.h"
#include "domain/user/user.h"
#include "platform/mapper/engine.h"
#include "ports/tasks.h"

namespace vrn::store {

class TaskSQL : public ports::TaskAssigneeGetter, public ports::TaskListAdder, public ports::TaskListGetter {
 public:
  explicit TaskSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Held around reading, changing and saving the user's list.
  [[nodiscard]] domain::task::ListLock Lock(const std::string& user) const override {
    return domain::task::ListLock(user);
  }

  // Saves the list of list.Username. An unknown user, author, project, case,
  // sequence or SUT version, a reference type that is none of the three, or
  // an index that the list holds twice fails the save, and nothing is stored.
  void Add(const domain::task::List& list) const override;

  // Saves the lists as Add saves each, all in one transaction: a list that
  // fails leaves every one of them as it was.
  void AddLists(const std::vector<domain::task::List>& lists) const override;

  // The user's list, highest index first; an empty list when none was ever
  // saved. An item whose project, author or referenced row is gone is left
  // out. An unknown user is the Error "no user with name %#v".
  domain::task::List Get(const std::string& user) const override;

  // The users with an open item on the test, each once, by name in
  // ascending byte order. An unknown case is the NotFound failure "no test case
  // with name %#v"; an unknown sequence has no assignees.
  std::vector<domain::user::User> GetAssigneesForTest(const domain::id::TestID& test) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
