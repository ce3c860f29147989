/*
 * Builds the task routes' handlers as closures that hold shared ownership of their stores. Both
 * GET handlers load through one helper, which refuses a visitor before it asks the store for a
 * list, and then print either the full page or the bare view. The PUT handler checks the user,
 * then the body's type, then its integer, and only after that enters ChangeTaskList, so a request
 * refused by these checks leaves the stored list untouched. Refusals leave the handlers as
 * exceptions.
 */
#include "web/handler/task/task.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/jsonform/jsonform.h"
#include "web/context/records.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/tasklists.h"
#include "web/handler/trees.h"
#include "web/middleware/filter_faults.h"

namespace vrn::web::handler::task {

namespace http = platform::http;

namespace {

[[noreturn]] void noSignedInUser(const http::Request& r, std::string_view log) {
  throw web::middleware::MarkSignInNeeded(
      errors::ConstructStd(400, "No signed-in user", "You have to be signed-in to see your Tasks", &r), r)
      .WithLog(log)
      .WithStackTrace(1)
      .Finish();
}

std::string_view viewFile(bool viewOpened) { return viewOpened ? "task/task-opened" : "task/task-closed"; }

// The page of the signed-in user with his whole list under "TaskList".
Page getTaskList(const TaskListGetter& getter, const http::Request& r) {
  Page page = StartPage(r);
  // The check has to come before the next line, which reads the name through User.
  if (!page.Entities.User) noSignedInUser(r, "task list not available because no user is signed-in");
  page.Context.With("TaskList", context::Owned(getter.Get(page.Entities.User->Name)));
  return page;
}

// The body's one JSON integer.
int itemIndex(const http::Request& r) {
  try {
    if (const auto index = platform::jsonform::Read<std::optional<int>>(r.Body())) return *index;
    // JSON null reads as an empty optional and not as a failure; throwing here sends it through
    // the catch below, so it gets the same 400 as a malformed body.
    throw platform::jsonform::Error("null is no task index");
  } catch (const platform::jsonform::Error& e) {
    throw errors::ConstructStd(400, "Could not update asks",
                               errors::WithIssueTrackerLink(
                                   "We were unable to decode the change to the tasks send in your request. This ist "
                                   "most likely a bug. If you want please contact us via our "),
                               &r)
        .WithLog("Couldn't read task items from request.")
        .WithCause(e)
        .WithRequestDump(r)
        .Finish();
  }
}

}  // namespace

http::Handler GetTask(std::shared_ptr<const TaskListGetter> taskListGetter, bool viewOpened) {
  return [getter = std::move(taskListGetter), viewOpened](http::Answer& w, http::Request& r) {
    Page page = getTaskList(*getter, r);
    page.Context.With("ViewOpened", viewOpened);
    page.PrintFull(w, r, Frame::NoSideBar, {"task/task", viewFile(viewOpened)});
  };
}

http::Handler GetAsyncTaskTab(std::shared_ptr<const TaskListGetter> taskListGetter, bool viewOpened) {
  return [getter = std::move(taskListGetter), viewOpened](http::Answer& w, http::Request& r) {
    const Page page = getTaskList(*getter, r);
    page.PrintPiece(w, r, "task-content", {viewFile(viewOpened)});
  };
}

http::Handler ItemPut(ItemPutStores stores) {
  return [getter = std::move(stores.TaskGetter), adder = std::move(stores.TaskAdder)](http::Answer&, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.User) noSignedInUser(r, "cant update tasks because no user is signed-in");
    RequireJSONBody(r);
    const int index = itemIndex(r);
    bool found = false;
    // The search runs inside the callback so that it works on the list read under the lock.
    // Returning found means that nothing is saved when no item matched.
    ChangeTaskList(*getter, *adder, e.User->Name, [&](domain::task::List& list) {
      for (domain::task::Item& item : list.Tasks) {
        // The number is matched against the item's own Index, not its position in the list.
        if (item.Index != index) continue;
        // This is a flip and not a set: sending index 1 twice leaves task 1 as it was.
        item.Done = !item.Done;
        found = true;
        break;
      }
      return found;
    });
    if (!found) {
      throw errors::ConstructStd(404, "Task not found", "The task you wanted to change doesn't exist anymore.", &r)
          .WithLogf("The user's task list holds no task with the index {}.", index)
          .WithStackTrace(1)
          .Finish();
    }
  };
}

}  // namespace vrn::web::handler::task
