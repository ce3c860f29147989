#pragma once
// The signed-in user's task list: the page with its open and its done tasks
// (reached from the navbar's task count), each view also as a fragment of
// its own for the page's tabs, and the toggle of one task between open and
// done. Every route needs a signed-in user; a visitor gets 400 "No signed-in
// user".

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::task {

// GET /dashboard/tasks/opened (viewOpened true) and /dashboard/tasks/closed:
// the full page, "task/task" with "task/task-opened" or "task/task-closed",
// and the page context keys "TaskList" (the whole list) and "ViewOpened".
platform::http::Handler GetTask(std::shared_ptr<const TaskListGetter> taskListGetter, bool viewOpened);

// GET /dashboard/tasks/opened/async and /dashboard/tasks/closed/async: the
// view alone ("task-content" of its file) with the key "TaskList".
platform::http::Handler GetAsyncTaskTab(std::shared_ptr<const TaskListGetter> taskListGetter, bool viewOpened);

// PUT /dashboard/tasks/opened and /dashboard/tasks/closed: the JSON body is
// the Index of one of the user's tasks, which turns from open to done or
// back. An index the list does not hold is 404; a body that is no integer
// 400; success 200 with an empty body.
struct ItemPutStores {
  std::shared_ptr<const TaskListGetter> TaskGetter;
  std::shared_ptr<const TaskListAdder> TaskAdder;
};
platform::http::Handler ItemPut(ItemPutStores stores);

}  // namespace vrn::web::handler::task
