#pragma once
// Changing one user's task list, the one way every handler does it.

#include <functional>
#include <string>

#include "domain/task/task.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler {

// Reads the user's list, lets change alter it and saves it when change says
// it did, all under the user's lock, so that no concurrent change of the
// same list is lost. What change throws passes on, and nothing is saved.
void ChangeTaskList(const TaskListGetter& getter, const TaskListAdder& adder, const std::string& user,
                    const std::function<bool(domain::task::List&)>& change);

}  // namespace vrn::web::handler
