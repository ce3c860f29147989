#include "web/handler/assignment/assignment.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/task/lock.h"
#include "domain/task/task.h"
#include "platform/jsonform/jsonform.h"
#include "platform/keylock/keylock.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler::assignment {

namespace http = platform::http;
namespace task = domain::task;
using domain::project::Permissions;
using domain::user::User;

namespace {

// The stores an assignment reaches, and the locks of the tests it assigns.
struct stores {
  AssignmentStores of;
  std::shared_ptr<platform::keylock::Table> tests;
};

// The stores of one handler, with its own lock per test.
stores withLocks(AssignmentStores s) { return {std::move(s), std::make_shared<platform::keylock::Table>()}; }

// What the tasks of an assignment name: the test, and who assigned it.
struct assignedTest {
  domain::id::TestID id;
  task::ReferenceType type;
  domain::id::ActorID author;

  const domain::id::ProjectID& project() const { return id; }
};

[[noreturn]] void refuse(const http::Request& r, std::string_view message, const std::string& log,
                         std::source_location at = std::source_location::current()) {
  throw errors::ConstructStd(400, "assignment failed", message, &r)
      .WithLog(log)
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

// The names of "newtesters", each once, in the order first given.
std::vector<std::string> testerNames(const http::Request& r) {
  std::vector<std::string> sent;
  try {
    sent = platform::jsonform::Read<std::vector<std::string>>(r.FormValue("newtesters").value_or(""));
  } catch (const platform::jsonform::Error& e) {
    refuse(r, "We were unable to read the testers your client sent.",
           std::string("The testers are no JSON array of names: ") + e.what());
  }
  std::vector<std::string> names;
  for (std::string& name : sent) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

// Each name as a user who may run the project's tests; nothing is written
// before every name passed.
void checkTesters(const middleware::UserRetriever& users, const domain::project::Project& p,
                  const std::vector<std::string>& names, const http::Request& r) {
  for (const std::string& name : names) {
    const std::optional<User> u = users.Get(domain::id::ActorID(name));
    if (!u) {
      refuse(r, "We were unable to assign the requested user as tester.",
             "Unable to get the user with id " + platform::text::Quote(name) + "!");
    }
    const Permissions may = p.GetPermissions(&*u);
    if (!may.DisplayProject || !may.Execute) {
      refuse(r, "Only users who may execute the tests of this project can be assigned as testers.",
             "The user " + platform::text::Quote(name) + " may not execute the tests of " + p.ID().DebugString() + ".");
    }
  }
}

bool hasOpenTask(const task::List& list, const assignedTest& t) {
  return std::any_of(list.Tasks.begin(), list.Tasks.end(), [&](const task::Item& i) {
    return !i.Done && i.Type == task::Assignment && i.ProjectID == t.project() && i.Reference.Type == t.type &&
           i.Reference.ID == t.id.Test();
  });
}

// Names hold no "/", so no two tests of a kind share a name here.
std::string lockName(const domain::id::TestID& id) { return id.Owner() + "/" + id.Project() + "/" + id.Test(); }

// The locks of the lists of both groups, taken in ascending order of the
// names, as every holder of several takes them.
std::vector<task::ListLock> lockLists(const TaskListAdder& adder, std::vector<std::string> users,
                                      const std::vector<std::string>& others) {
  users.insert(users.end(), others.begin(), others.end());
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  std::vector<task::ListLock> locks;
  locks.reserve(users.size());
  for (const std::string& user : users) locks.push_back(adder.Lock(user));
  return locks;
}

// The user's list with an open task for the test, or with his open ones
// closed, as his own list shows them at the moment; none when it is so
// already.
std::optional<task::List> changedList(const stores& s, const std::string& user, const assignedTest& t, bool wanted) {
  task::List list = s.of.TaskGetter->Get(user);
  if (hasOpenTask(list, t) == wanted) return std::nullopt;
  if (wanted) {
    list.AddItem(t.author, t.project(), task::Assignment, t.type, t.id.Test(), {});
  } else {
    list.SetTasksToDone(t.project(), task::Assignment, t.type, t.id.Test());
  }
  return list;
}

// Under the test's lock, one assignment of the test at a time reads the
// current testers and saves its changes, so that the later of two finds
// what the earlier left and its set is what stays. The test's lock comes
// before the lists' locks, and no holder of a list's lock waits for a
// test's, so the two kinds never wait for each other in a circle. The
// changed lists are saved in one transaction: a failure changes no list.
void assignTesters(const stores& s, const ContextEntities& e, const assignedTest& t, const http::Request& r) {
  const std::vector<std::string> names = testerNames(r);
  checkTesters(*s.of.Users, *e.Project, names, r);
  const platform::keylock::Lock testLock(*s.tests, lockName(t.id));
  std::vector<std::string> leaving;
  for (const User& u : s.of.Assignees->GetAssigneesForTest(t.id)) {
    if (std::find(names.begin(), names.end(), u.Name) == names.end()) leaving.push_back(u.Name);
  }
  const std::vector<task::ListLock> listLocks = lockLists(*s.of.TaskAdder, names, leaving);
  std::vector<task::List> changed;
  for (const std::string& user : names) {
    if (auto list = changedList(s, user, t, true)) changed.push_back(std::move(*list));
  }
  for (const std::string& user : leaving) {
    if (auto list = changedList(s, user, t, false)) changed.push_back(std::move(*list));
  }
  if (!changed.empty()) s.of.TaskAdder->AddLists(changed);
}

ContextEntities startAssignment(const http::Request& r, Permission needed) {
  ContextEntities e = StartProjectWrite(r, needed);
  if (!e.User) throw UnauthorizedAccess(r);
  return e;
}

}  // namespace

http::Handler CasePut(AssignmentStores stores) {
  return [s = withLocks(std::move(stores))](http::Answer&, http::Request& r) {
    const ContextEntities e = startAssignment(r, &Permissions::AssignCase);
    if (!e.Case) throw e.Err();
    assignTesters(s, e, {e.Case->ID(), task::Case, domain::id::ActorID(e.User->Name)}, r);
  };
}

http::Handler SequencePut(AssignmentStores stores) {
  return [s = withLocks(std::move(stores))](http::Answer&, http::Request& r) {
    const ContextEntities e = startAssignment(r, &Permissions::AssignSequence);
    if (!e.Sequence) throw e.Err();
    assignTesters(s, e, {e.Sequence->ID(), task::Sequence, domain::id::ActorID(e.User->Name)}, r);
  };
}

}  // namespace vrn::web::handler::assignment
