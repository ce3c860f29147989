/*
 * Tests the page context against requests built by hand, with the user and project entries that
 * the request filters would leave. Most tests pass a FakeTaskLists, so that counts and read
 * failures are chosen by the test; one goes through the default source and a test database
 * instead. Results are read back through at, while abortOf and loggedBy turn aborts and log output
 * into text that can be compared.
 */
#include "web/context/context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.h"
#include "domain/contextdomain/contextdomain.h"
#include "domain/project/project.h"
#include "platform/abort/abort.h"
#include "platform/http/request.h"
#include "platform/log/log.h"
#include "store/cases.h"
#include "store/projects.h"
#include "store/tasks.h"
#include "store/test_database.h"
#include "store/users.h"
#include "web/middleware/keys.h"

namespace vrn::web::context {
namespace {

namespace project = domain::project;
namespace task = domain::task;
namespace tmpl = platform::tmpl;
using domain::user::User;
using platform::http::Request;

// Runs f and returns the message of its abort, or "no abort" when f returns normally. Other
// exceptions are not caught, so they fail the test rather than pass for an abort.
std::string abortOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::abort::Abort& a) {
    return a.Message();
  }
  return "no abort";
}

// What f logged.
std::string loggedBy(const std::function<void()>& f) {
  platform::log::Init(false);
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Task lists by user name; a user without an entry makes Get fail.
class FakeTaskLists final : public TaskListGetter {
 public:
  // With the default empty map Get throws for any name, which makes a source that cannot be read.
  explicit FakeTaskLists(std::map<std::string, task::List> lists = {}) : lists_(std::move(lists)) {}
  task::List Get(const std::string& userName) const override {
    auto it = lists_.find(userName);
    // A std::runtime_error is what openTasks turns into -1; the log test below looks for this very
    // text.
    if (it == lists_.end()) throw std::runtime_error("database is locked");
    return it->second;
  }

 private:
  std::map<std::string, task::List> lists_;
};

// Adds open + done items and then marks the first done ones. With open 2 and done 1 the list holds
// three items, Tasks[0] is done, and two remain open.
task::List listWithOpenTasks(const std::string& user, int open, int done) {
  task::List l = task::NewList(user);
  const domain::id::ProjectID p(domain::id::ActorID("ann"), "shop");
  for (int i = 0; i < open + done; ++i) {
    l.AddItem(domain::id::ActorID("ann"), p, task::Assignment, task::Case, "Login", {});
  }
  for (int i = 0; i < done; ++i) l.Tasks[i].SetDone();
  return l;
}

// Sets only the two names; the other fields keep their defaults, which the abort text in the
// duplicate key test spells out.
std::shared_ptr<User> user(const std::string& name) {
  auto u = std::make_shared<User>();
  u->Name = name;
  u->DisplayName = "Display " + name;
  return u;
}

// A project of ann's in which bob is a Tester.
std::shared_ptr<project::Project> shop(domain::visibility::Visibility vis) {
  auto p = std::make_shared<project::Project>(
      project::NewProject("shop", domain::id::ActorID("ann"), "the shop", vis));
  p->AddMember(domain::id::ActorID("bob"), project::RoleName("Tester"));
  return p;
}

// A request as the authentication step and the project loader leave it.
Request request(std::shared_ptr<User> u, std::shared_ptr<project::Project> p) {
  Request r("GET", "/ann/shop/testcases/");
  // The user entry is added even when u is null: that is how a visitor looks after authentication.
  // A missing entry would take the other path, with "SignedIn" alone.
  middleware::AddToContext(r, middleware::UserKey(), std::move(u));
  // Outside a project the entry is left out, so the lookup of the project key finds nothing.
  if (p) middleware::AddToContext(r, middleware::ProjectKey(), std::move(p));
  return r;
}

const tmpl::Value& at(const Context& ctx, const std::string& key) { return ctx.Values().at(key); }

TEST(WithUserInformation, AddsTheUserKeys) {
  // What the table expects for anyone who is not a member of a public project: it may be displayed
  // and nothing more.
  project::Permissions displayOnly;
  displayOnly.DisplayProject = true;
  const project::Permissions tester = project::DefaultRoles().at(project::RoleName("Tester")).Permissions;
  // The list of cid holds three finished tasks, so the expected 0 shows that done tasks are left
  // out, not merely that an empty list counts as 0.
  const FakeTaskLists tasks({{"bob", listWithOpenTasks("bob", 2, 1)}, {"cid", listWithOpenTasks("cid", 0, 3)}});

  // One row of the table: a null user stands for a visitor and a null project for a page outside
  // any project. The name labels failures through SCOPED_TRACE.
  struct Case {
    std::string name;
    std::shared_ptr<User> user;
    std::shared_ptr<project::Project> project;
    bool member;
    project::Permissions permissions;
    int64_t taskCount;
  };
  for (const auto& c : std::vector<Case>{
           {"visitor on a public project", nullptr, shop(domain::visibility::Public), false, displayOnly, 0},
           {"visitor on an internal project", nullptr, shop(domain::visibility::Internal), false, {}, 0},
           {"non-member on a public project", user("cid"), shop(domain::visibility::Public), false, displayOnly, 0},
           {"member of a private project", user("bob"), shop(domain::visibility::Private), true, tester, 2},
           {"member outside a project", user("bob"), nullptr, false, {}, 2},
           {"visitor outside a project", nullptr, nullptr, false, {}, 0},
       }) {
    SCOPED_TRACE(c.name);
    const Request r = request(c.user, c.project);
    Context ctx;
    ctx.WithUserInformation(r, tasks);

    EXPECT_EQ(at(ctx, "SignedIn").AsBool(), c.user != nullptr);
    // Holds for visitors too: a null user pointer becomes a null record of type User, which With
    // stores. A value of no type would have been dropped and the key would be missing.
    ASSERT_EQ(at(ctx, "User").kind(), tmpl::Value::Kind::Record);
    // Compares addresses, so the context must share the request's user object rather than hold a
    // copy.
    EXPECT_EQ(at(ctx, "User").As<User>(), c.user.get());
    EXPECT_EQ(at(ctx, "Member").AsBool(), c.member);
    // Stops the test here if there is no record, as the next line dereferences the pointer.
    ASSERT_NE(at(ctx, "ProjectPermissions").As<project::Permissions>(), nullptr);
    EXPECT_EQ(*at(ctx, "ProjectPermissions").As<project::Permissions>(), c.permissions);
    EXPECT_EQ(at(ctx, "TaskCount").AsInt(), c.taskCount);
  }
}

// A list that cannot be read costs only the count: the user stays signed in, and the cause goes to
// the log.
TEST(WithUserInformation, CountsMinusOneWhenTheTaskListCannotBeRead) {
  const FakeTaskLists failing;
  Context ctx;
  const std::string log = loggedBy([&] { ctx.WithUserInformation(request(user("bob"), nullptr), failing); });
  EXPECT_EQ(at(ctx, "TaskCount").AsInt(), -1);
  EXPECT_EQ(at(ctx, "SignedIn").AsBool(), true);
  EXPECT_NE(log.find("Error while retrieving task list for the user.\n    Caused by: database is locked"),
            std::string::npos)
      << log;

  // A visitor has no list to read: the failing source is not asked.
  Context visitor;
  visitor.WithUserInformation(request(nullptr, nullptr), failing);
  EXPECT_EQ(at(visitor, "TaskCount").AsInt(), 0);
}

// A programming error is no unreadable task list: it ends the request.
TEST(WithUserInformation, AnAbortOfTheTaskSourcePassesOn) {
  // openTasks catches std::exception, so this test fails if Abort is ever derived from it: the
  // abort would then become a count of -1.
  class aborting final : public TaskListGetter {
   public:
    task::List Get(const std::string&) const override { platform::abort::Throw("engine used before initialisation"); }
  };
  Context ctx;
  EXPECT_EQ(abortOf([&] { ctx.WithUserInformation(request(user("bob"), nullptr), aborting()); }),
            "engine used before initialisation");
}

TEST(WithUserInformation, CountsTheOpenTasksOfTheListInTheDatabase) {
  // The call below names no task source and so uses StoredTaskLists, which reads the process-wide
  // database; db has to be in place before that and stay until the end of the test.
  store::TestDatabase db;
  // Records are stored before those that refer to them: ann owns the project, the case belongs to
  // the project, and bob's tasks name ann, the project and the case "Login".
  for (const char* name : {"ann", "bob"}) {
    domain::user::PasswordUser u;
    u.Name = name;
    u.Password = "a password";
    store::UsersSQL(db.Engine()).Add(u);
  }
  const project::Project p = project::NewProject("shop", domain::id::ActorID("ann"), "", domain::visibility::Public);
  store::ProjectsSQL(db.Engine()).Add(p);
  domain::test::Case login = domain::test::NewTestCase("Login", "", {}, {}, {}, {}, p.ID());
  store::CasesSQL(db.Engine()).Add(login);
  store::TaskSQL(db.Engine()).Add(listWithOpenTasks("bob", 2, 1));

  Context ctx;
  ctx.WithUserInformation(request(user("bob"), nullptr));
  EXPECT_EQ(at(ctx, "TaskCount").AsInt(), 2);

  // The database knows no such user: its list cannot be read.
  Context unknown;
  // The result of loggedBy is dropped; it is used here to keep the expected error out of the test
  // output.
  loggedBy([&] { unknown.WithUserInformation(request(user("zoe"), nullptr)); });
  EXPECT_EQ(at(unknown, "TaskCount").AsInt(), -1);
}

TEST(WithUserInformation, ARequestWithoutAuthenticationIsAVisitorWithoutFurtherKeys) {
  // Built without the request helper, so there is no user entry, not even a null one. The header
  // is there to be found in the logged dump.
  const Request r("GET", "/explore/projects", {{"Host", "vrn.test"}});
  Context ctx;
  const std::string log = loggedBy([&] { ctx.WithUserInformation(r, FakeTaskLists()); });
  ASSERT_EQ(ctx.Values().size(), 1u);
  EXPECT_EQ(at(ctx, "SignedIn").AsBool(), false);
  EXPECT_NE(log.find("Received request with no signed in user attached to it. Assuming user is not signed in.\n"
                     "Request was:\nGET /explore/projects HTTP/1.1\r\nHost: vrn.test\r\n"),
            std::string::npos)
      << log;
}

TEST(With, AbortsOnADuplicateKey) {
  Context ctx;
  ctx.With("Count", 1);
  EXPECT_EQ(abortOf([&] { ctx.With("Count", "two"); }),
            "Context error: Tried adding a value with key 'Count' that already existed: Value 1 would be overriden by "
            "value two!");
  // The refused value has not replaced the first one.
  EXPECT_EQ(at(ctx, "Count").AsInt(), 1);

  Context page = New();
  // An empty list for bob lets the count succeed with 0, so no read error is logged on the way to
  // the duplicate key.
  page.WithUserInformation(request(user("bob"), nullptr), FakeTaskLists({{"bob", task::NewList("bob")}}));
  const User other;
  // Both users are printed with their fields because they are the values themselves, at depth 0;
  // inside a list they would appear as "{...}". Empty texts leave nothing after the colon, as in
  // "Email: ". Adding or reordering fields of User changes this text.
  EXPECT_EQ(abortOf([&] { page.With("User", View(other)); }),
            "Context error: Tried adding a value with key 'User' that already existed: Value "
            "{DisplayName:Display bob Name:bob Email: RegistrationDate:0001-01-01T00:00:00Z IsAdmin:false Biography: "
            "IsShownPublic:false IsEmailPublic:false ID:bob} would be overriden by value {DisplayName: Name: Email: "
            "RegistrationDate:0001-01-01T00:00:00Z IsAdmin:false Biography: IsShownPublic:false IsEmailPublic:false "
            "ID:}!");
  // The key "version" comes from New, so a page cannot set it again.
  EXPECT_NE(abortOf([&] { page.With("version", "2.0"); }), "no abort");
}

// Null alone does not decide: a null User is kept because its type is known, while an empty list
// and the number 0 are ordinary values.
TEST(With, StoresTypedNullsButNoValueOfNoType) {
  Context ctx;
  ctx.With("none", tmpl::Value())
      .With("missing", tmpl::Value::Missing())
      .With("noUser", tmpl::Value::Record(static_cast<const User*>(nullptr)))
      .With("noItems", tmpl::Value(tmpl::List{}))
      .With("zero", 0);
  EXPECT_FALSE(ctx.Values().contains("none"));
  EXPECT_FALSE(ctx.Values().contains("missing"));
  ASSERT_TRUE(ctx.Values().contains("noUser"));
  EXPECT_EQ(at(ctx, "noUser").Type().Name(), "User");
  EXPECT_TRUE(ctx.Values().contains("noItems"));
  EXPECT_TRUE(ctx.Values().contains("zero"));
  // A key that was left out may still be added.
  ctx.With("none", 1);
  EXPECT_EQ(at(ctx, "none").AsInt(), 1);
}

TEST(New, HoldsTheVersionAndTheCurrentSettingsRecord) {
  const Context first = New();
  const Context second = New();
  EXPECT_EQ(first.Values().size(), 2u);
  EXPECT_EQ(at(first, "version").AsString(), config::version);
  const auto current = domain::contextdomain::GetGlobalSystemSettings();
  // Equal addresses show that both contexts refer to the one current settings record instead of
  // copying it.
  EXPECT_EQ(at(first, "SystemSettings").As<domain::system::SystemSettings>(), current.get());
  EXPECT_EQ(at(second, "SystemSettings").As<domain::system::SystemSettings>(), current.get());
}

}  // namespace
}  // namespace vrn::web::context
