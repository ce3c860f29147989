#pragma once
// The page context: the values a page's templates read, by key. One context
// is made per request:
//
//   auto ctx = context::New();          // "version", "SystemSettings"
//   ctx.WithUserInformation(r)          // "SignedIn", "User", "Member", "ProjectPermissions", "TaskCount"
//       .With("Project", project)       // a std::shared_ptr<Project>
//       .With("Comments", context::View(comments));
//   handler::PrintTmpl(ctx, page, w, r);
//
// A key is added once: adding it again is a programming error and aborts
// the thread of execution (platform/abort). Values that refer to data
// (context::View) need that data until the page has been rendered.

#include <string>
#include <string_view>

#include "domain/task/task.h"
#include "platform/http/request.h"
#include "platform/tmpl/value.h"
#include "ports/tasks.h"
#include "web/context/records.h"

namespace vrn::web::context {

// Reads a user's task list by user name; throws when it cannot.
using ports::TaskListGetter;

// The task lists of the process-wide database.
const TaskListGetter& StoredTaskLists();

class Context {
 public:
  // Adds the entry and returns this context. A value of no type at all
  // (platform::tmpl::Value() or Value::Missing()) is not stored; a null
  // record of a known type is. Aborts when the key is there already.
  Context& With(std::string_view key, platform::tmpl::Value value);

  // Adds what the request tells of its user, from the entries that the
  // request filters left in its context ("user", and "project" if any):
  // "SignedIn", "User" (null for a visitor), "Member" (the project's
  // memberships name the user), "ProjectPermissions" (the user's flags in
  // the project; all false outside a project) and "TaskCount" (the user's
  // open tasks: 0 for a visitor, -1 when the list cannot be read, which is
  // logged). A request that no authentication step has seen gets
  // "SignedIn" false alone, and a log entry.
  Context& WithUserInformation(const platform::http::Request& r, const TaskListGetter& tasks = StoredTaskLists());

  // The entries as the templates' data; valid while this context lives.
  platform::tmpl::Value Data() const { return platform::tmpl::Value::Ref(values_); }
  const platform::tmpl::Map& Values() const { return values_; }

 private:
  platform::tmpl::Map values_;
};

// A context holding "version" (the program's version text) and
// "SystemSettings" (the current process-wide settings record).
Context New();

}  // namespace vrn::web::context
