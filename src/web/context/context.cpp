/*
 * Builds the values that a page's templates read. New puts in the version and the settings record,
 * WithUserInformation derives the user's entries from what the request carries, and a handler
 * chains its own on top. They all go through With, which alone writes to the map here and so keeps
 * the keys unique. The debug helpers run only when With refuses a key, to show both values in the
 * abort text.
 */
#include "web/context/context.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <utility>

#include "config/config.h"
#include "domain/contextdomain/contextdomain.h"
#include "domain/project/permissions.h"
#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "platform/tmpl/format.h"
#include "web/httputil/httputil.h"
#include "web/middleware/keys.h"

namespace vrn::web::context {

namespace tmpl = platform::tmpl;
using Kind = tmpl::Value::Kind;

namespace {

// A value with the field names of its records, for the abort text; records
// inside records are shown without their fields.
void appendDebug(const tmpl::Value& v, std::string& out, int depth) {
  switch (v.kind()) {
    case Kind::List: {
      out += '[';
      const char* sep = "";
      for (std::size_t i = 0; i < v.ListSize(); ++i) {
        // The separator is empty for the first element and a space from then on: a list of 1 and 2
        // gives "[1 2]", a list of two records "[{...} {...}]".
        out += std::exchange(sep, " ");
        appendDebug(v.ListAt(i), out, depth + 1);
      }
      out += ']';
      return;
    }
    case Kind::Map: {
      out += "map[";
      const char* sep = "";
      for (const auto& [k, e] : v.AsMap()) {
        out += std::exchange(sep, " ");
        out += k;
        out += ':';
        appendDebug(e, out, depth + 1);
      }
      out += ']';
      return;
    }
    case Kind::Record:
      // A null record has no object to read fields from, so it leaves the switch and is printed by
      // AppendPrint like a plain value.
      if (v.RecordPointer() == nullptr) break;
      if (depth > 0) {
        out += "{...}";
        return;
      }
      out += '{';
      for (const char* sep = ""; const auto& f : v.Type().Fields()) {
        out += std::exchange(sep, " ");
        out += f.name;
        out += ':';
        appendDebug(v.KeepingAlive(f.get(v.RecordPointer())), out, depth + 1);
      }
      out += '}';
      return;
    default:
      break;
  }
  tmpl::AppendPrint(v, out);
}

std::string debugText(const tmpl::Value& v) {
  std::string out;
  appendDebug(v, out, 0);
  return out;
}

// The number of open tasks of the user; -1 when the list cannot be read.
int64_t openTasks(const TaskListGetter& tasks, const std::string& userName) {
  try {
    return static_cast<int64_t>(tasks.Get(userName).GetTaskUndone().Tasks.size());
  } catch (const std::exception& e) {
    VRN_LOG_ERROR("Error while retrieving task list for the user.\n    Caused by: {}", e.what());
    return -1;
  }
}

}  // namespace

Context New() {
  Context ctx;
  ctx.With("version", tmpl::Value::Ref(config::version));
  ctx.With("SystemSettings", tmpl::Value(domain::contextdomain::GetGlobalSystemSettings()));
  return ctx;
}

Context& Context::With(std::string_view key, tmpl::Value value) {
  // The key is checked before the value, so even a value that would not be stored aborts when its
  // key is taken. The abort leaves by exception, and the earlier entry stays as it was.
  if (auto it = values_.find(key); it != values_.end()) {
    platform::abort::Throw(fmt::format(
        "Context error: Tried adding a value with key '{}' that already existed: Value {} would be overriden by "
        "value {}!",
        key, debugText(it->second), debugText(value)));
  }
  if (value.kind() == Kind::Missing || value.kind() == Kind::Null) return *this;
  values_.emplace(std::string(key), std::move(value));
  return *this;
}

Context& Context::WithUserInformation(const platform::http::Request& r, const TaskListGetter& tasks) {
  const middleware::UserEntry* entry = r.Value(middleware::UserKey());
  // No entry at all differs from an entry holding a null user: the latter is a visitor whom
  // authentication has seen, and who gets all five keys below.
  if (entry == nullptr) {
    VRN_LOG_WARN(
        "Received request with no signed in user attached to it. Assuming user is not signed in.\nRequest was:\n{}",
        platform::log::Lines{httputil::DumpRequest(r)});
    return With("SignedIn", false);
  }
  const std::shared_ptr<domain::user::User>& user = *entry;
  // A visitor has no name to look up, so the task source is not asked.
  const int64_t taskCount = user ? openTasks(tasks, user->Name) : 0;

  const middleware::ProjectEntry* projectEntry = r.Value(middleware::ProjectKey());
  const domain::project::Project* project = projectEntry ? projectEntry->get() : nullptr;
  const bool member = project && project->IsMember(user.get());
  const domain::project::Permissions permissions =
      project ? project->GetPermissions(user.get()) : domain::project::Permissions{};

  return With("SignedIn", user != nullptr)
      .With("User", tmpl::Value(user))
      .With("Member", member)
      .With("ProjectPermissions", Owned(permissions))
      .With("TaskCount", taskCount);
}

}  // namespace vrn::web::context
