#pragma once
// For handler tests only: everything a test of a page or a write needs, in
// one place.
//
//   handlertest::Site site;      // a fresh database, the templates, the real route table
//   site.AddUser("alice", "secret");
//   const auto out = site.Serve("POST", "/signin", handlertest::Form(), "inputIdentifier=alice&inputPassword=secret");
//   EXPECT_EQ(out.answer.status, 200);
//
// or one handler over fakes (fakes.h), answered as the route table answers it:
//
//   const auto out = handlertest::Serve(NewSigninHandler(users, sessions), "POST", "/signin", Form(), body);
//   EXPECT_EQ(handlertest::LogHead(out.log), (std::vector<std::string>{"Handler error. Status: ...", ...}));

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/headers.h"
#include "platform/http/request.h"
#include "platform/http/spool.h"
#include "store/cases.h"
#include "store/comments.h"
#include "store/groups.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/system_settings.h"
#include "store/tasks.h"
#include "store/test_database.h"
#include "store/users.h"

namespace vrn::web::handlertest {

// What a handler answered, and what the process logged meanwhile.
struct Outcome {
  platform::http::Result answer;
  std::string log;
};

// Headers of a form post; the Host makes the request one of the same site.
platform::http::Headers Form(const std::string& cookie = "");

// The handler's answer to one request, as it is: for a router, or for a
// test of what a handler itself writes.
platform::http::Result Call(const platform::http::Handler& h, const std::string& method, const std::string& target,
                            const platform::http::Headers& headers = {}, const std::string& body = {},
                            const std::string& remoteAddr = "127.0.0.1:50000");

// Serves one request with the handler behind the route table's failure
// handler, as every route is served: a thrown HandlerError is answered, any
// other failure gets the failure page. remoteAddr is the peer's "ip:port".
Outcome Serve(const platform::http::Handler& h, const std::string& method, const std::string& target,
              const platform::http::Headers& headers = {}, const std::string& body = {},
              const std::string& remoteAddr = "127.0.0.1:50000");

// What a client of an answer that may be spooled or pulled receives: the
// status, the headers and the body, whether the body was spooled (as the
// server spools a streamed body beyond what it holds in memory) or pulled
// in pieces after the handler returned (pieces: how many), and whether a
// piece failed, which cuts the body there (the failure is in the log).
struct Streamed {
  platform::http::Result head;
  std::string body;
  bool spooled = false;
  bool pulled = false;
  int pieces = 0;
  bool cut = false;
  std::string log;
};

// The caps of the spool that ServeStreamed gives its answer: far beyond
// what a test's lists need.
inline const platform::http::SpoolLimits::Caps kTestSpoolCaps{.perAnswer = std::size_t{1} << 30, .perKey = 0};

// Serve, with an answer that spools a streamed body and pulls a pulled one
// as the server's does (a HEAD gets no body made).
Streamed ServeStreamed(const platform::http::Handler& h, const std::string& method, const std::string& target,
                       const platform::http::Headers& headers = {},
                       const platform::http::SpoolLimits::Caps& caps = kTestSpoolCaps);

// The log from its first handler error on, one line each, source positions
// cut to the file's name ("    Created at: signin.cpp"), up to and with
// "Request was:". Empty when no handler error was logged.
std::vector<std::string> LogHead(const std::string& log);

// What f writes to standard error, the log included.
std::string StderrOf(const std::function<void()>& f);

// The title and message of an error page; modal for the fragment form.
struct ErrorPage {
  bool modal = false;
  std::string title;
  std::string message;
};
std::optional<ErrorPage> ReadErrorPage(const std::string& body);
// The title of the result's error page; "" when the body is none.
std::string PageTitle(const platform::http::Result& r);

// Who may read a project's pages: olivia (Owner), mia (Manager) and theo
// (Tester) are members of olivia's projects Public, Internal and Private;
// nora is signed in and no member, root an administrator and no member, ""
// a visitor. Each row: user, project, and the status its pages answer.
struct ReadAccess {
  std::string user, project;
  int status;
};
const std::vector<ReadAccess>& ProjectReadAccess();

// A base path for the whole test process, set as config::basePath: the
// repository's templates and static files, the translation files in the
// process-wide bundle, and small pages of the tests below "templates/pages-test/":
//   project-tabs  defines "content" around "tab-content", as a project's tabs do;
//   show          a page: the project's name and description, the project as JSON in a script;
//   failing       a page that writes a paragraph and then reads the name of a null user;
//   functions     one template per template function: "timeago", "markdown", "text", "result",
//                 "plain", "duration", "duration-parts", "needed", "label".
// Called before anything loads a template.
const std::filesystem::path& PageBasePath();

// The stores over a site's database, for filling it before the requests
// and reading it after them.
struct SiteStores {
  store::UsersSQL users;
  store::ProjectsSQL projects;
  store::CasesSQL cases;
  store::SequencesSQL sequences;
  store::ProtocolsSQL protocols;
  store::TaskSQL tasks;
  store::CommentsSQL comments;
  store::GroupSQL groups;
  store::SystemSettingsSQL settings;
};

// A fresh database as the process-wide engine, the base path, and the route
// table over both, as the server builds them at start-up.
class Site {
 public:
  Site();

  // A user with the password; the e-mail address is "<name>@example.org".
  void AddUser(const std::string& name, const std::string& password);

  // Objects stored as the handlers later find them, for tests of handler
  // packages, which reach no store themselves.
  void AddUser(const domain::user::User& u, const std::string& password);
  void AddProject(const domain::project::Project& p);
  void AddGroup(const domain::group::Group& g);
  void AddCase(domain::test::Case& c);
  void AddSequence(domain::test::Sequence& s);
  // A comment of the author on the stored case.
  void AddComment(const domain::id::TestID& testCase, const std::string& author, const std::string& text);
  // An open task of the user: testing the case or sequence, given by the author.
  void Assign(const std::string& user, const std::string& author, const domain::id::TestID& test);
  Outcome Serve(const std::string& method, const std::string& target, const platform::http::Headers& headers = {},
                const std::string& body = {}, const std::string& remoteAddr = "127.0.0.1:50000") const;
  // Serve, with an answer that spools a streamed body as the server's does.
  Streamed ServeStreamed(const std::string& method, const std::string& target,
                         const platform::http::Headers& headers = {},
                         const platform::http::SpoolLimits::Caps& caps = kTestSpoolCaps) const;
  // The same with a spool of those limits, which other spools of a test
  // may share.
  Streamed ServeStreamed(const std::string& method, const std::string& target, const platform::http::Headers& headers,
                         platform::http::SpoolLimits& limits) const;
  // Signs the user in (a failure fails the test) and gives the headers
  // that carry the session's cookie.
  platform::http::Headers SignIn(const std::string& name, const std::string& password) const;

  // Runs before each write of the route table's stores that takes a new
  // name (a case, sequence, project or group created, a case or sequence
  // edit saved, a label renamed), once the handler's own checks passed: a
  // test stores there what another request stored meanwhile, or holds the
  // writes of concurrent requests until all of them got there. Set it
  // before the requests; an empty one does nothing.
  void BeforeNameWrites(std::function<void()> f) { *beforeNameWrites_ = std::move(f); }
  // The same before every write of those stores that may meet another
  // request's write: the name writes above, deletes of tests, label and
  // SUT-version writes, protocols, comments and task lists.
  void BeforeWrites(std::function<void()> f) { *beforeWrites_ = std::move(f); }
  // And after each of them returned, before the handler answers.
  void AfterWrites(std::function<void()> f) { *afterWrites_ = std::move(f); }

  // The answer alone, without capturing the log: for requests served from
  // several threads at once.
  platform::http::Result Call(const std::string& method, const std::string& target,
                              const platform::http::Headers& headers = {}, const std::string& body = {}) const;

  store::TestDatabase& Database() { return db_; }
  SiteStores Stores() {
    auto& e = db_.Engine();
    return {store::UsersSQL(e), store::ProjectsSQL(e), store::CasesSQL(e), store::SequencesSQL(e),
            store::ProtocolsSQL(e), store::TaskSQL(e), store::CommentsSQL(e), store::GroupSQL(e),
            store::SystemSettingsSQL(e)};
  }

 private:
  store::TestDatabase db_;
  std::shared_ptr<std::function<void()>> beforeNameWrites_ = std::make_shared<std::function<void()>>();
  std::shared_ptr<std::function<void()>> beforeWrites_ = std::make_shared<std::function<void()>>();
  std::shared_ptr<std::function<void()>> afterWrites_ = std::make_shared<std::function<void()>>();
  platform::http::Handler routes_;
};

}  // namespace vrn::web::handlertest
