/*
 * Runs read, change and save as one step: the lock is a local taken before the read and outlives
 * the save.
 */
#include "web/handler/tasklists.h"

namespace vrn::web::handler {

void ChangeTaskList(const TaskListGetter& getter, const TaskListAdder& adder, const std::string& user,
                    const std::function<bool(domain::task::List&)>& change) {
  const domain::task::ListLock lock = adder.Lock(user);
  domain::task::List list = getter.Get(user);
  if (change(list)) adder.Add(list);
}

}  // namespace vrn::web::handler
