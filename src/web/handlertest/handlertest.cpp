/*
 * Runs handlers, or the routes of a site with its stores, directly in the test process and hands
 * back the answer together with what was logged. A request goes through Call or callStreamed,
 * which build the request and the answer, run the handler and collect the result, while StderrOf
 * captures the log around them. Site puts stores with hooks into the route table, so that a test
 * can act just before or after a write, and fills the database through plain stores that run no
 * hooks. Templates and translations come from a temporary copy that PageBasePath prepares once per
 * process.
 */
#include "web/handlertest/handlertest.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "config/config.h"
#include "domain/comment/comment.h"
#include "domain/task/task.h"
#include "domain/user/user.h"
#include "platform/i18n/bundle.h"
#include "platform/log/log.h"
#include "platform/router/router.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/projects.h"
#include "store/sequences.h"
#include "store/tasks.h"
#include "store/users.h"
#include "web/routing/router_answers.h"
#include "web/routing/routing.h"
#include "web/routing/store_set.h"

namespace vrn::web::handlertest {

namespace {

namespace http = platform::http;

// Adds small templates to the copied base path, so that tests of rendering don't depend on the
// wording of the real pages.
void writeTestPages(const platform::testutil::TempDir& dir) {
  dir.Write("templates/pages-test/project-tabs.tmpl",
            R"({{define "content"}}<nav id="project-tabs">{{.Project.Name}}</nav>{{template "tab-content" .}}{{end}})");
  dir.Write("templates/pages-test/show.tmpl", R"({{define "tab-content"}}<section id="page">
<h1>{{.Project.Name}}</h1>{{printMarkdown .Project.Description}}
<script>const project = {{.Project}};</script>
</section>{{end}})");
  // The paragraph comes before the access to .User.Name, so if that access fails, part of the page
  // has already been produced.
  dir.Write("templates/pages-test/failing.tmpl",
            R"({{define "tab-content"}}<p id="first-half">A long first half.</p>{{.User.Name}}{{end}})");
  // Each definition wraps a template function so that a test can call it by name. "text" picks the
  // number of arguments for T by which of .Count and .Data are set, and "duration-parts" passes
  // the seconds only if .S is set.
  dir.Write(
      "templates/pages-test/functions.tmpl",
      R"({{define "timeago"}}{{provideTimeago .}}{{end}}{{define "markdown"}}{{printMarkdown .}}{{end}})"
      R"({{define "text"}}{{if .Count}}{{T .ID .Data .Count}}{{else if .Data}}{{T .ID .Data}}{{else}}{{T .ID}}{{end}}{{end}})"
      R"({{define "result"}}{{resultName .}}/{{resultColor .}}{{end}})"
      R"({{define "plain"}}{{plainMarkdown .}}{{end}})"
      R"({{define "duration"}}{{duration .}}{{end}}{{define "needed"}}{{neededTime .}}{{end}})"
      R"({{define "label"}}{{labelClass .}}{{end}})"
      R"({{define "duration-parts"}}{{if .S}}{{duration .H .M .S}}{{else}}{{duration .H .M}}{{end}}{{end}})");
}

}  // namespace

http::Headers Form(const std::string& cookie) {
  http::Headers h{{"Host", "vrn.test"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  if (!cookie.empty()) h.Add("Cookie", cookie);
  return h;
}

// Runs the handler with no router around it, so an exception from h reaches the caller. The log
// isn't captured either; Serve does both.
http::Result Call(const http::Handler& h, const std::string& method, const std::string& target,
                  const http::Headers& headers, const std::string& body, const std::string& remoteAddr) {
  http::Request r(method, target, headers, body, remoteAddr);
  http::Answer a;
  h(a, r);
  return a.Finished();
}

Outcome Serve(const http::Handler& h, const std::string& method, const std::string& target,
              const http::Headers& headers, const std::string& body, const std::string& remoteAddr) {
  platform::router::Router router;
  router.SetFailure(routing::panic);
  router.Handle(method, "/*", h);
  Outcome out;
  out.log = StderrOf([&] { out.answer = Call(router, method, target, headers, body, remoteAddr); });
  return out;
}

namespace {

// Collects an answer in whichever form it takes: a body in memory, a spooled file or a producer
// that is asked for pieces. The flags in the result tell which form it was.
Streamed callStreamed(const http::Handler& h, const std::string& method, const std::string& target,
                      const http::Headers& headers, http::SpoolLimits& limits) {
  Streamed out;
  // Declared outside the lambda, so that the spool outlives the answer that points to it.
  http::Spool spool(limits, "127.0.0.1");
  out.log = StderrOf([&] {
    http::Request r(method, target, headers, "", "127.0.0.1:50000");
    http::Answer a(std::string(), &spool, {.pulls = true, .headOnly = method == "HEAD"});
    h(a, r);
    out.head = a.TakeFinished();
    // The form is noted now, because the producer is released below and head.producer then no
    // longer tells whether there was one.
    out.spooled = out.head.file != nullptr;
    out.pulled = out.head.producer != nullptr;
    out.body = out.spooled ? out.head.file->ReadAll() : out.head.body;
    // The rest as the server asks for it, a piece at a time.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    try {
      // A call of Next that returns counts as a piece, the last one included: results true, true,
      // false give 3 pieces. If the second call throws, pieces stays at 1 and the text gathered so
      // far remains in the body.
      for (bool more = out.pulled; more; ++out.pieces) more = out.head.producer->Next(out.body, kPiece);
    } catch (const std::exception& e) {
      out.cut = true;
      // Written while stderr is still captured, so the reason for the cut ends up in out.log.
      std::cerr << "the answer was cut short: " << e.what() << "\n";
    }
    // The producer is released inside the lambda, while the request and the answer still exist and
    // while anything it logs on its way out is still captured.
    out.head.producer.reset();
  });
  return out;
}

}  // namespace

Streamed ServeStreamed(const http::Handler& h, const std::string& method, const std::string& target,
                       const http::Headers& headers, const http::SpoolLimits::Caps& caps) {
  platform::router::Router router;
  router.SetFailure(routing::panic);
  router.Handle(method, "/*", h);
  // These limits last for this one call, so nothing that an earlier answer spooled counts against
  // the caps.
  http::SpoolLimits limits({}, caps);
  return callStreamed(router, method, target, headers, limits);
}

// Reduces a log to the part of its first handler error that a test can compare exactly: the lines
// from "Handler error." up to and including "Request was:". Without such an entry the result is
// empty; without the closing line it runs to the end of the log.
std::vector<std::string> LogHead(const std::string& log) {
  std::vector<std::string> lines;
  const auto entry = log.find("Handler error.");
  if (entry == std::string::npos) return lines;
  std::istringstream in(log.substr(entry));
  // Drops the directory and the line number, which change with the checkout and with edits: "
  // Created at: /src/web/a.cpp:42" becomes "    Created at: a.cpp". Other lines pass through
  // unchanged.
  static const std::regex position(R"(^    Created at: .*/([A-Za-z0-9_]+\.(cpp|h)):[0-9]+$)");
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(line, position, "    Created at: $1"));
    if (line == "Request was:") break;
  }
  return lines;
}

// GoogleTest allows one capture of stderr at a time, so f must not call StderrOf itself, nor Serve
// or ServeStreamed, which use it.
std::string StderrOf(const std::function<void()>& f) {
  platform::log::Init(false);
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Finds the title and the message of an error page, in its full form or as a modal dialog; nullopt
// means that the body is neither. Both texts are returned as they stand in the HTML, with entities
// left undecoded.
std::optional<ErrorPage> ReadErrorPage(const std::string& body) {
  static const std::regex full(R"(<h1 class="h3 card-title">(.*)</h1>\s*<p class="card-text">(.*)</p>)");
  // The dot doesn't match a line break in these expressions, hence [\s\S]* for the markup between
  // title and message. The title and the message themselves must each stand on one line.
  static const std::regex modal(R"(id="modal-error-title">(.*)</h5>[\s\S]*<div class="modal-body">(.*)</div>)");
  std::smatch m;
  if (std::regex_search(body, m, full)) return ErrorPage{false, m[1], m[2]};
  if (std::regex_search(body, m, modal)) return ErrorPage{true, m[1], m[2]};
  return std::nullopt;
}

std::string PageTitle(const http::Result& r) {
  const auto page = ReadErrorPage(r.body);
  // A body that is no error page gives the same empty text as an error page with an empty title.
  return page ? page->title : "";
}

// Prepares the base path on the first call and returns the same directory afterwards. Code that
// reads config::basePath or needs translations has to run after it, which is why Site's
// constructor calls it first.
const std::filesystem::path& PageBasePath() {
  // Static, so the directory stays in place until the program ends, and declared before ready,
  // whose initializer uses it.
  static const platform::testutil::TempDir dir;
  // The initializer of a local static runs once, even with several threads calling, so the copying
  // and loading aren't repeated for each site.
  static const bool ready = [] {
    platform::testutil::CopyBasePath(dir.Path());
    // Written after the copy and into it, so the source tree stays unchanged.
    writeTestPages(dir);
    config::basePath = dir.Path().string();
    for (const char* file : {"en-us.all.json", "de-DE.all.json"}) {
      platform::i18n::Default().LoadTranslationFile(dir.Path() / "static" / "i18n" / file);
    }
    return true;
  }();
  (void)ready;
  return dir.Path();
}

namespace {

using Hook = std::shared_ptr<const std::function<void()>>;
using domain::id::TestID;

// The pointer has to be set, but the function behind it may be empty, which means that there is
// nothing to run.
void run(const Hook& hook) {
  if (*hook) (*hook)();
}

// The route table's stores, each running the site's hooks before its
// writes: the name hook before those that take a new name, the write hook
// before every write.
struct Hooks {
  // The pointers are shared, not the functions copied: a function assigned to the target after the
  // stores were built takes effect in each store that holds these hooks.
  Hook names;
  Hook writes;
  // Runs after the base class's write has returned, and so not when that write throws.
  Hook written;
  // A write that takes a name runs both hooks, the name hook first.
  void beforeName() const {
    run(names);
    run(writes);
  }
  void beforeWrite() const { run(writes); }
  void afterWrite() const { run(written); }
};

// The overrides wrap the base class's write between the hooks, and the other Hooked classes follow
// the same pattern. A hook that throws before the write keeps it from happening, and the exception
// reaches the handler as one from the store would. Methods that aren't overridden go straight to
// the base class.
class HookedCases final : public store::CasesSQL {
 public:
  HookedCases(platform::mapper::Engine& engine, Hooks hooks) : CasesSQL(engine), hooks_(std::move(hooks)) {}
  void Create(domain::test::Case& c) const override {
    hooks_.beforeName();
    CasesSQL::Create(c);
    hooks_.afterWrite();
  }
  void CreateCopy(domain::test::Case& c) const override {
    hooks_.beforeName();
    CasesSQL::CreateCopy(c);
    hooks_.afterWrite();
  }
  // Counts as a write that takes a name, so the name hook runs on each edit, whether or not the
  // name changes.
  void SaveEdit(const TestID& from, int basedOn, domain::test::Case& c) const override {
    hooks_.beforeName();
    CasesSQL::SaveEdit(from, basedOn, c);
    hooks_.afterWrite();
  }
  void Delete(const domain::test::Case& c) const override {
    hooks_.beforeWrite();
    CasesSQL::Delete(c);
    hooks_.afterWrite();
  }
  // Labels take no new test name, so only the general write hook runs beforehand.
  void SaveLabels(const TestID& id, const std::vector<domain::project::Label>& labels) const override {
    hooks_.beforeWrite();
    CasesSQL::SaveLabels(id, labels);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

class HookedSequences final : public store::SequencesSQL {
 public:
  HookedSequences(platform::mapper::Engine& engine, Hooks hooks) : SequencesSQL(engine), hooks_(std::move(hooks)) {}
  void Create(domain::test::Sequence& s) const override {
    hooks_.beforeName();
    SequencesSQL::Create(s);
    hooks_.afterWrite();
  }
  void SaveEdit(const TestID& from, int basedOn, domain::test::Sequence& s) const override {
    hooks_.beforeName();
    SequencesSQL::SaveEdit(from, basedOn, s);
    hooks_.afterWrite();
  }
  void Delete(const domain::test::Sequence& s) const override {
    hooks_.beforeWrite();
    SequencesSQL::Delete(s);
    hooks_.afterWrite();
  }
  void SaveLabels(const TestID& id, const std::vector<domain::project::Label>& labels) const override {
    hooks_.beforeWrite();
    SequencesSQL::SaveLabels(id, labels);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

class HookedProjects final : public store::ProjectsSQL {
 public:
  HookedProjects(platform::mapper::Engine& engine, Hooks hooks) : ProjectsSQL(engine), hooks_(std::move(hooks)) {}
  // The new label brings a new name, so this counts as a name write, unlike SaveVersions below.
  void RenameProjectLabel(const domain::project::Project& p, const domain::project::Label& oldLabel,
                          const domain::project::Label& newLabel) const override {
    hooks_.beforeName();
    ProjectsSQL::RenameProjectLabel(p, oldLabel, newLabel);
    hooks_.afterWrite();
  }
  void SaveVersions(const domain::id::ProjectID& id,
                    const std::map<std::string, domain::project::Version>& versions) const override {
    hooks_.beforeWrite();
    ProjectsSQL::SaveVersions(id, versions);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

class HookedProjectFiles final : public store::ProjectFiles {
 public:
  // The data directory goes on to the base class, which is given it along with the engine; this
  // class keeps just the hooks.
  HookedProjectFiles(platform::mapper::Engine& engine, std::string dataDir, Hooks hooks)
      : ProjectFiles(engine, std::move(dataDir)), hooks_(std::move(hooks)) {}
  void Create(domain::project::Project& p, std::vector<domain::test::Case>& cases,
              std::vector<domain::test::Sequence>& sequences, std::string_view imageSource) const override {
    hooks_.beforeName();
    ProjectFiles::Create(p, cases, sequences, imageSource);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

class HookedGroups final : public store::GroupSQL {
 public:
  HookedGroups(platform::mapper::Engine& engine, Hooks hooks) : GroupSQL(engine), hooks_(std::move(hooks)) {}
  void Create(const domain::group::Group& g) const override {
    hooks_.beforeName();
    GroupSQL::Create(g);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

class HookedProtocols final : public store::ProtocolsSQL {
 public:
  HookedProtocols(platform::mapper::Engine& engine, Hooks hooks) : ProtocolsSQL(engine), hooks_(std::move(hooks)) {}
  bool AddCaseRun(domain::test::CaseExecutionProtocol& p, int64_t caseRow, std::string_view runID) const override {
    hooks_.beforeWrite();
    // The result is held back so that the hook can run between the write and the return. It runs
    // whether the result is true or false.
    const bool stored = ProtocolsSQL::AddCaseRun(p, caseRow, runID);
    hooks_.afterWrite();
    return stored;
  }
  bool AddSequenceRun(domain::test::SequenceExecutionProtocol& p, int64_t sequenceRow,
                      const std::vector<int64_t>& caseRows, std::string_view runID) const override {
    hooks_.beforeWrite();
    const bool stored = ProtocolsSQL::AddSequenceRun(p, sequenceRow, caseRows, runID);
    hooks_.afterWrite();
    return stored;
  }

 private:
  Hooks hooks_;
};

class HookedComments final : public store::CommentsSQL {
 public:
  HookedComments(platform::mapper::Engine& engine, Hooks hooks) : CommentsSQL(engine), hooks_(std::move(hooks)) {}
  // Both overloads are overridden, so that comments on cases and on sequences run the hooks alike.
  bool InsertComment(domain::comment::Comment& c, const domain::test::Case& test, const domain::user::User& author,
                     std::string_view runID) const override {
    hooks_.beforeWrite();
    const bool stored = CommentsSQL::InsertComment(c, test, author, runID);
    hooks_.afterWrite();
    return stored;
  }
  bool InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                     const domain::user::User& author, std::string_view runID) const override {
    hooks_.beforeWrite();
    const bool stored = CommentsSQL::InsertComment(c, test, author, runID);
    hooks_.afterWrite();
    return stored;
  }

 private:
  Hooks hooks_;
};

class HookedTasks final : public store::TaskSQL {
 public:
  HookedTasks(platform::mapper::Engine& engine, Hooks hooks) : TaskSQL(engine), hooks_(std::move(hooks)) {}
  void Add(const domain::task::List& list) const override {
    hooks_.beforeWrite();
    TaskSQL::Add(list);
    hooks_.afterWrite();
  }
  void AddLists(const std::vector<domain::task::List>& lists) const override {
    hooks_.beforeWrite();
    TaskSQL::AddLists(lists);
    hooks_.afterWrite();
  }

 private:
  Hooks hooks_;
};

}  // namespace

// Starts from the regular set of stores and replaces those whose writes a test may want to
// intercept. The replacements have to be in place before InitRouter is given the set.
Site::Site() {
  PageBasePath();
  auto& engine = store::engine();
  const std::string& dataDir = config::configuration.DataDir;
  routing::Stores stores = routing::NewStores(engine, dataDir);
  // The hooks share the site's own function objects, so a test can set them after the site has
  // been built.
  const Hooks hooks{beforeNameWrites_, beforeWrites_, afterWrites_};
  stores.cases = std::make_shared<const HookedCases>(engine, hooks);
  stores.sequences = std::make_shared<const HookedSequences>(engine, hooks);
  stores.projects = std::make_shared<const HookedProjects>(engine, hooks);
  stores.projectFiles = std::make_shared<const HookedProjectFiles>(engine, dataDir, hooks);
  stores.groups = std::make_shared<const HookedGroups>(engine, hooks);
  stores.protocols = std::make_shared<const HookedProtocols>(engine, hooks);
  stores.comments = std::make_shared<const HookedComments>(engine, hooks);
  stores.tasks = std::make_shared<const HookedTasks>(engine, hooks);
  routes_ = routing::InitRouter(stores);
}

void Site::AddUser(const std::string& name, const std::string& password) {
  domain::user::PasswordUser u;
  // Assigns just the User part of the account; the password is a member of the derived type and is
  // set separately.
  static_cast<domain::user::User&>(u) = domain::user::New(name, name, name + "@example.org", false);
  u.Password = password;
  store::UsersSQL(db_.Engine()).Add(u);
}

void Site::AddUser(const domain::user::User& u, const std::string& password) {
  domain::user::PasswordUser account;
  static_cast<domain::user::User&>(account) = u;
  account.Password = password;
  store::UsersSQL(db_.Engine()).Add(account);
}

// Like the other Add functions here, this uses a plain store on the site's database, so setting up
// data doesn't set off the hooks.
void Site::AddProject(const domain::project::Project& p) { store::ProjectsSQL(db_.Engine()).Add(p); }

void Site::AddGroup(const domain::group::Group& g) { store::GroupSQL(db_.Engine()).Add(g); }

void Site::AddCase(domain::test::Case& c) { store::CasesSQL(db_.Engine()).Add(c); }

void Site::AddSequence(domain::test::Sequence& s) { store::SequencesSQL(db_.Engine()).Add(s); }

void Site::AddComment(const domain::id::TestID& testCase, const std::string& author, const std::string& text) {
  const auto c = store::CasesSQL(db_.Engine()).Get(testCase);
  const auto user = store::UsersSQL(db_.Engine()).Get(domain::id::ActorID(author));
  // A wrong name in a test's setup stops the test here, before a missing case or user is
  // dereferenced below.
  if (!c || !user) throw std::invalid_argument("no case " + testCase.Test() + " or no user " + author);
  domain::comment::Comment comment;
  comment.Text = text;
  store::CommentsSQL(db_.Engine()).InsertComment(comment, *c, *user, "");
}

void Site::Assign(const std::string& user, const std::string& author, const domain::id::TestID& test) {
  store::TaskSQL tasks(db_.Engine());
  // The user's present list is loaded and stored again with the new item, so earlier assignments
  // are handed on with it.
  domain::task::List list = tasks.Get(user);
  list.AddItem(domain::id::ActorID(author), test, domain::task::Assignment,
               test.IsCase() ? domain::task::Case : domain::task::Sequence, test.Test(), {});
  tasks.Add(list);
}

// Unlike the free function of this name it needs no router of its own, as the site's route table
// is the handler.
Outcome Site::Serve(const std::string& method, const std::string& target, const http::Headers& headers,
                    const std::string& body, const std::string& remoteAddr) const {
  Outcome out;
  out.log = StderrOf([&] { out.answer = handlertest::Call(routes_, method, target, headers, body, remoteAddr); });
  return out;
}

Streamed Site::ServeStreamed(const std::string& method, const std::string& target, const http::Headers& headers,
                             const http::SpoolLimits::Caps& caps) const {
  http::SpoolLimits limits({}, caps);
  return callStreamed(routes_, method, target, headers, limits);
}

// Takes the caller's limits, so that several answers can draw on the same ones; the overload above
// makes new limits for each call.
Streamed Site::ServeStreamed(const std::string& method, const std::string& target, const http::Headers& headers,
                             http::SpoolLimits& limits) const {
  return callStreamed(routes_, method, target, headers, limits);
}

// Leaves stderr alone, so it can be used inside StderrOf, where Serve can't.
http::Result Site::Call(const std::string& method, const std::string& target, const http::Headers& headers,
                        const std::string& body) const {
  return handlertest::Call(routes_, method, target, headers, body);
}

// Signs in through the real form and returns headers that carry the session cookie. The name and
// the password go into the body unencoded, so they must not contain characters with a meaning in a
// form, such as "&", "+" or "%".
http::Headers Site::SignIn(const std::string& name, const std::string& password) const {
  const http::Result in =
      Serve("POST", "/signin", Form(), "inputIdentifier=" + name + "&inputPassword=" + password).answer;
  // An expectation doesn't stop the test: after a failed sign-in it goes on, with an empty cookie
  // if none was set.
  EXPECT_EQ(in.status, 200) << in.body;
  const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
  // Keeps the part that a browser would send back: "id=abc; Path=/" becomes "id=abc". Without a
  // semicolon find gives npos and the whole text is kept.
  return http::Headers{{"Cookie", cookie.substr(0, cookie.find(';'))}};
}

// The expected status for each of six viewers at each of three visibilities, for tests of pages
// that show a project. A private project is refused to nora and root alike, and the visitor ""
// gets a public one only. The rows are built once, so the reference stays valid until the program
// ends.
const std::vector<ReadAccess>& ProjectReadAccess() {
  static const std::vector<ReadAccess> rows{
      {"olivia", "Public", 200}, {"olivia", "Internal", 200}, {"olivia", "Private", 200},
      {"mia", "Public", 200},    {"mia", "Internal", 200},    {"mia", "Private", 200},
      {"theo", "Public", 200},   {"theo", "Internal", 200},   {"theo", "Private", 200},
      {"nora", "Public", 200},   {"nora", "Internal", 200},   {"nora", "Private", 403},
      {"root", "Public", 200},   {"root", "Internal", 200},   {"root", "Private", 403},
      {"", "Public", 200},       {"", "Internal", 403},       {"", "Private", 403},
  };
  return rows;
}

}  // namespace vrn::web::handlertest
