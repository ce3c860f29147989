#include "web/routing/routing.h"

#include <fmt/format.h>

#include "config/config.h"
#include "platform/abort/abort.h"
#include "platform/fileserver/fileserver.h"
#include "platform/router/router.h"
#include "platform/securecookie/codec.h"
#include "platform/securecookie/securecookie.h"
#include "store/database.h"
#include "store/storeuploads/storeuploads.h"
#include "web/errors/errors.h"
#include "web/handler/assignment/assignment.h"
#include "web/handler/ci_integration/ci_integration.h"
#include "web/handler/creation/accounts.h"
#include "web/handler/creation/creation.h"
#include "web/handler/creation/members.h"
#include "web/handler/deletion/project.h"
#include "web/handler/deletion/tests.h"
#include "web/handler/display/display.h"
#include "web/handler/display/site.h"
#include "web/handler/duplication/duplication.h"
#include "web/handler/execution/execution.h"
#include "web/handler/exporting/exporting.h"
#include "web/handler/json/json.h"
#include "web/handler/list/list.h"
#include "web/handler/printing/printing.h"
#include "web/handler/run_ids.h"
#include "web/handler/task/task.h"
#include "web/handler/trees.h"
#include "web/handler/update/accounts.h"
#include "web/handler/update/project.h"
#include "web/handler/update/update.h"
#include "web/handler/usersession/usersession.h"
#include "web/middleware/filters.h"
#include "web/routing/attachments.h"
#include "web/routing/files.h"
#include "web/routing/origin.h"
#include "web/routing/router_answers.h"
#include "web/routing/store_set.h"
#include "web/sessions/sessions.h"

namespace vrn::web::routing {

namespace {

namespace http = platform::http;
using platform::router::Chain;
using platform::router::RouteGroup;
using platform::router::Router;

constexpr std::size_t kRunIDKeyBytes = 32;

// Both routers answer alike when no route serves a request.
Router newRouter() {
  Router r;
  r.SetNotFound(notFound);
  r.SetMethodNotAllowed(methodNotAllowed);
  r.SetFailure(panic);
  return r;
}

// The process's session store, and the chain that reads the signed-in user
// from it.
Chain initSession(const Stores& stores) {
  sessions::InitSessionManagement(stores.users);
  return Chain{middleware::Auth(sessions::ProcessStore())};
}

// The inner router's 404 and 405 pages of a path below a project are
// marked as that project's answers are.
Router registerAuthRouter(const Stores& stores) {
  Router r = newRouter();
  r.SetNotFound(projectNotFound(stores.owners, stores.projects));
  r.SetMethodNotAllowed(projectMethodNotAllowed(stores.owners, stores.projects));
  return r;
}

// The project files pass the Auth chain first: who may see them depends on
// the signed-in user. They are served from the folder the uploads are
// written to, under its own path, so that the path of a written file is its
// address too ("/data/projects/..." with the default data directory).
Router registerStaticRouter(const Chain& authChain, const Stores& stores) {
  Router outer = newRouter();
  outer.Get("/static/*", platform::fileserver::Files("static", "/static/"));
  outer.Get("/favicon.ico", platform::fileserver::Files("static/img/favicons", "/"));
  const std::string folder = store::storeuploads::ProjectsFolder(config::configuration.DataDir);
  outer.Get("/" + folder + "/*",
            authChain.Then(ProjectFiles(folder, "/" + folder + "/", stores.owners, stores.projects)));
  return outer;
}

// GET /about and GET /register, the registration form.
void registerAboutGet(const RouteGroup& r, const Stores& stores) {
  r.Get("/about", handler::display::AboutGet);
  r.Get("/register", handler::display::RegisterUserGet(stores.users));
}

// POST /signin, /signout and /register. Wrong passwords count in the one
// throttle whichever form they come through; self-registrations in a count
// of their own.
void registerAccountHandler(const RouteGroup& r, const Stores& stores,
                            const std::shared_ptr<handler::usersession::Throttle>& throttle) {
  const auto session = sessions::ProcessStore();
  r.Post("/signin", handler::usersession::NewSigninHandler({.Auth = stores.users, .Sessions = session}, throttle));
  r.Post("/signout", handler::usersession::NewSignoutHandler(session));
  r.Post("/register", handler::creation::NewRegisterHandler(
                          stores.users, std::make_shared<handler::creation::SelfRegistrations>()));
}

// GET /explore/projects, /explore/users and /explore/groups win over the
// catch-all, which sends every other path below /explore/ to the projects.
void registerExploreHandler(const RouteGroup& r, const Stores& stores) {
  const RouteGroup explore = r.Group("/explore");
  explore.Get("/projects", handler::list::ProjectsGet({.Projects = stores.projects, .Accounts = stores.users}));
  explore.Get("/users", handler::list::UsersGet(stores.users));
  explore.Get("/groups", handler::list::GroupsGet(stores.groups));
  explore.Get("/", defaultRedirect("projects"));
  explore.Get("/*", defaultRedirect("/explore/projects"));
}

// GET and PUT /settings, the system settings.
void registerSystemSettingsHandler(const RouteGroup& r, const Stores& stores) {
  r.Get("/settings", handler::display::SystemSettingsGet);
  r.Put("/settings", handler::update::SystemSettingsPut(stores.systemSettings));
}

// GET /projects/new (CreateProjectGet of display) and POST /projects/save
// (ProjectPost of creation), each behind a second run of the Auth chain.
void registerProjectCreateHandler(const RouteGroup& r, const Stores& stores) {
  const Chain auth{middleware::Auth(sessions::ProcessStore())};
  r.Get("/projects/new", auth.Then(handler::display::CreateProjectGet));
  r.Post("/projects/save",
         auth.Then(handler::creation::ProjectPost({.Projects = stores.projectFiles, .Names = stores.projects})));
}

// GET P/: the project's dashboard.
void registerProjectHandler(const RouteGroup& project) { project.Get("/", defaultRedirect("dashboard")); }

// GET and POST P/versions.
void registerProjectVersionsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/versions", handler::json::ProjectVariantsGet);
  project.Post("/versions", handler::json::ProjectVariantsPost(stores.projects));
}

// P/settings/project: GET with its async nav and tab, POST (ProjectPost of
// update) and DELETE (ProjectDelete of deletion); P/settings/permission: GET
// with its async nav and tab.
void registerProjectSettingsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/settings/project", handler::display::GetSettingsProjects);
  project.Get("/settings/project/async/nav", handler::display::GetAsyncSettingsProjectsNav);
  project.Get("/settings/project/async/tab", handler::display::GetAsyncSettingsProjectsTab);
  project.Post("/settings/project",
               handler::update::ProjectPost({.Projects = stores.projects, .Images = stores.projectFiles}));
  project.Delete("/settings/project", handler::deletion::ProjectDelete(stores.projectFiles));
  project.Get("/settings/permission", handler::display::GetSettingsPermissions);
  project.Get("/settings/permission/async/nav", handler::display::GetAsyncSettingsPermissionsNav);
  project.Get("/settings/permission/async/tab", handler::display::GetAsyncSettingsPermissionsTab);
}

// GET, POST and PUT P/labels.
void registerProjectLabelsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/labels", handler::json::ProjectLabelsGet);
  project.Post("/labels", handler::json::ProjectLabelsPost(stores.projects));
  project.Put("/labels", handler::json::ProjectLabelsPut(stores.projects));
}

// GET P/roles, PUT P/settings/permission/roles (ProjectRolesPut of update),
// DELETE P/settings/permission/roles/delete (ProjectRoleDelete of deletion).
void registerProjectRolesHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/roles", handler::json::ProjectRolesGet);
  project.Put("/settings/permission/roles", handler::update::ProjectRolesPut(stores.projects));
  project.Delete("/settings/permission/roles/delete", handler::deletion::ProjectRoleDelete(stores.projects));
}

// GET P/testcases/new, the form for a new case, and P/testcases/json; POST
// P/testcases/save creates a case, and GET P/testcases/save sends a browser
// that reloads a finished form back to the project; GET P/testcases/, the
// list, and GET P/testcases/print, its print view.
void registerCasesHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/testcases/", handler::list::CasesGet(stores.testLists));
  project.Get("/testcases/print", handler::printing::CasesListGet(stores.cases));
  project.Get("/testcases/new", handler::display::CreateCaseGet);
  project.Post("/testcases/save", handler::creation::CasePost({.Cases = stores.cases, .Names = stores.cases}));
  project.Get("/testcases/json", handler::json::CasesGet(stores.cases));
  project.Get("/testcases/save", defaultRedirect("../"));
}

// The routes that name a case or a sequence load it first.
RouteGroup caseGroup(const RouteGroup& project, const Stores& stores) {
  return project.Group("/testcases/:testcase", Chain{middleware::Testcase(stores.cases)});
}
RouteGroup sequenceGroup(const RouteGroup& project, const Stores& stores) {
  return project.Group("/testsequences/:testsequence", Chain{middleware::TestSequence(stores.sequences)});
}

// Behind the Testcase loader: GET P/testcases/:testcase/, /edit, /history and
// /json and /print, PUT /update, PUT P/testcases/:testcase/ (a new comment),
// POST /duplicate, PUT /tester, and DELETE P/testcases/:testcase.
void registerCaseHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup testCase = caseGroup(project, stores);
  testCase.Get("/print", handler::printing::CaseGet);
  testCase.Put("/", handler::creation::CaseCommentPut(stores.comments));
  testCase.Post("/duplicate", handler::duplication::CasePost({.Cases = stores.cases, .Names = stores.cases}));
  testCase.Put(
      "/tester",
      handler::assignment::CasePut(
          {.Users = stores.users, .TaskAdder = stores.tasks, .TaskGetter = stores.tasks, .Assignees = stores.tasks}));
  testCase.Delete("", handler::deletion::CaseDelete(stores.cases));
  testCase.Put("/update", handler::update::CasePut({.Cases = stores.cases,
                                                    .Names = stores.cases,
                                                    .Comments = stores.comments,
                                                    .Assignees = stores.tasks,
                                                    .Holders = stores.cases}));
  testCase.Get("/", handler::display::ShowCaseGet(
                        {.Comments = stores.comments, .Assignees = stores.tasks, .Holders = stores.cases}));
  testCase.Get("/edit", handler::display::EditCaseGet);
  testCase.Get("/history", handler::display::HistoryCaseGet);
  testCase.Get("/json", handler::json::CaseGet);
}

// Behind the Testcase loader of runs, which follows the case's row through
// renames: GET and POST P/testcases/:testcase/execute, POST /execute/upload.
void registerCaseExecuteHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup testCase = project.Group("/testcases/:testcase", Chain{middleware::RunTestcase(stores.cases)});
  testCase.Get("/execute", handler::execution::CaseStartPageGet());
  testCase.Post("/execute", handler::execution::CaseExecutionPost(
                                {.Protocols = stores.protocols, .TaskAdder = stores.tasks, .TaskGetter = stores.tasks}));
  testCase.Post("/execute/upload", handler::execution::Upload(stores.projectFiles));
}

// Behind the Testcase loader: GET and POST P/testcases/:testcase/labels.
void registerCaseLabelsHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup testCase = caseGroup(project, stores);
  testCase.Get("/labels", handler::json::CaseLabelsGet);
  testCase.Post("/labels", handler::json::CaseLabelsPost(stores.cases));
}

// GET P/testsequences/new with the project's cases to choose from,
// P/testsequences/json and /info, GET and POST /save as for cases, and GET
// P/testsequences/, the list, with its print view P/testsequences/print.
void registerSequencesHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/testsequences/", handler::list::SequencesGet(stores.testLists));
  project.Get("/testsequences/print", handler::printing::SequencesListGet(stores.sequences));
  project.Get("/testsequences/new", handler::display::CreateSequenceGet(stores.cases));
  project.Post("/testsequences/save",
               handler::creation::SequencePost(
                   {.Cases = stores.cases, .Sequences = stores.sequences, .Names = stores.sequences}));
  project.Get("/testsequences/json", handler::json::SequencesGet(stores.sequences));
  project.Get("/testsequences/info", handler::json::SequenceInfoGet(stores.cases));
  project.Get("/testsequences/save", defaultRedirect("../"));
}

// Behind the TestSequence loader: GET P/testsequences/:testsequence/, /edit,
// /history, /json and /print, PUT /update, PUT P/testsequences/:testsequence/
// (a new comment), POST /duplicate, PUT /tester, and DELETE
// P/testsequences/:testsequence.
void registerSequenceHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup sequence = sequenceGroup(project, stores);
  sequence.Get("/print", handler::printing::SequenceGet);
  sequence.Put("/", handler::creation::SequenceCommentPut(stores.comments));
  sequence.Post("/duplicate",
                handler::duplication::SequencePost({.Sequences = stores.sequences, .Names = stores.sequences}));
  sequence.Put(
      "/tester",
      handler::assignment::SequencePut(
          {.Users = stores.users, .TaskAdder = stores.tasks, .TaskGetter = stores.tasks, .Assignees = stores.tasks}));
  sequence.Delete("", handler::deletion::SequenceDelete(stores.sequences));
  sequence.Put("/update", handler::update::SequencePut({.Cases = stores.cases,
                                                        .Sequences = stores.sequences,
                                                        .Names = stores.sequences,
                                                        .Comments = stores.comments,
                                                        .Assignees = stores.tasks}));
  sequence.Get("/", handler::display::ShowSequenceGet({.Comments = stores.comments, .Assignees = stores.tasks}));
  sequence.Get("/edit", handler::display::EditSequenceGet(stores.cases));
  sequence.Get("/history", handler::display::HistorySequenceGet);
  sequence.Get("/json", handler::json::SequenceGet);
}

// Behind the TestSequence loader of runs: GET, POST and PUT
// P/testsequences/:testsequence/execute.
void registerSequenceExecuteHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup sequence =
      project.Group("/testsequences/:testsequence", Chain{middleware::RunTestSequence(stores.sequences)});
  sequence.Get("/execute", handler::execution::SequenceStartPageGet());
  sequence.Post("/execute", handler::execution::SequenceExecutionPost(
                                {.Protocols = stores.protocols, .TaskAdder = stores.tasks, .TaskGetter = stores.tasks},
                                stores.protocols));
  sequence.Put("/execute", handler::execution::SequenceExecutionPut({.Protocols = stores.protocols,
                                                                     .Results = stores.protocols,
                                                                     .Runs = stores.protocols,
                                                                     .TaskAdder = stores.tasks,
                                                                     .TaskGetter = stores.tasks}));
}

// Behind the TestSequence loader: GET and POST P/testsequences/:testsequence/labels.
void registerSequenceLabelsHandler(const RouteGroup& project, const Stores& stores) {
  const RouteGroup sequence = sequenceGroup(project, stores);
  sequence.Get("/labels", handler::json::SequenceLabelsGet);
  sequence.Post("/labels", handler::json::SequenceLabelsPost(stores.sequences));
}

// GET P/protocols/, the list, and P/protocols/print, its print view.
void registerProtocolsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/protocols/", handler::list::ProtocolsGet({.Cases = stores.testLists, .Sequences = stores.testLists}));
  project.Get("/protocols/print",
              handler::printing::ProtocolsListGet({.Cases = stores.testLists, .Sequences = stores.testLists}));
}

// The images that protocol PDFs show, by the configuration.
std::shared_ptr<const AttachmentsAdapter> attachments() {
  return std::make_shared<const AttachmentsAdapter>(config::configuration.DataDir,
                                                    config::configuration.PdfRemoteImages);
}

// Behind the Testcase and CaseProtocol loaders GET
// P/protocols/testcases/:testcase/:protocol, and behind the Testcase loader
// POST P/protocols/testcases/:testcase/:protocol/pdf; GET
// P/protocols/testcases/print.
void registerCaseProtocolsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/protocols/testcases/print", handler::printing::CaseProtocolsGet);
  project.Get("/protocols/testcases/:testcase/:protocol",
              Chain{middleware::Testcase(stores.cases), middleware::CaseProtocol(stores.protocols)}.Then(
                  handler::display::CaseProtocolsGet));
  project.Post("/protocols/testcases/:testcase/:protocol/pdf",
               Chain{middleware::Testcase(stores.cases)}.Then(
                   handler::printing::ProtocolCasePdf({.Protocols = stores.protocols, .Images = attachments()})));
}

// The same for sequences, behind TestSequence and SequenceProtocol.
void registerSequenceProtocolsHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/protocols/testsequences/print", handler::printing::SequenceProtocolsGet);
  project.Get("/protocols/testsequences/:testsequence/:protocol",
              Chain{middleware::TestSequence(stores.sequences), middleware::SequenceProtocol(stores.protocols)}.Then(
                  handler::display::SequenceProtocolsGet(stores.protocols)));
  project.Post("/protocols/testsequences/:testsequence/:protocol/pdf",
               Chain{middleware::TestSequence(stores.sequences)}.Then(
                   handler::printing::ProtocolSequencePdf({.Protocols = stores.protocols,
                                                           .CaseProtocols = stores.protocols,
                                                           .Cases = stores.cases,
                                                           .Images = attachments()})));
}

// GET P/protocols/testcases/:testcase and P/protocols/testsequences/:testsequence
// behind their loaders, GET P/protocols/testcases/ and P/protocols/testsequences/.
void registerProtocolsJSONHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/protocols/testcases/", handler::json::CasesProtocolsGet(stores.protocols));
  project.Get("/protocols/testsequences/", handler::json::SequencesProtocolsGet(stores.protocols));
  project.Group("/protocols/testcases/:testcase", Chain{middleware::Testcase(stores.cases)})
      .Get("", handler::json::CaseProtocolsGet(stores.protocols));
  project.Group("/protocols/testsequences/:testsequence", Chain{middleware::TestSequence(stores.sequences)})
      .Get("", handler::json::SequenceProtocolsGet(stores.protocols));
}

// GET P/members/, the list; PUT P/members/add (MemberPut of creation),
// DELETE P/members/remove (MemberDelete of deletion), PATCH P/members/update
// (MemberUpdate of update).
void registerMembersHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/members/", handler::list::MembersGet(stores.users));
  project.Put("/members/add", handler::creation::MemberPut({.Users = stores.users, .Projects = stores.projects}));
  project.Delete("/members/remove",
                 handler::deletion::MemberDelete({.Users = stores.users, .Projects = stores.projects}));
  project.Patch("/members/update", handler::update::MemberUpdate({.Users = stores.users, .Projects = stores.projects}));
}

// GET P/members/members/ behind a second Project loader.
void registerMemberHandler(const RouteGroup& project, const Stores& stores) {
  project.Group("/members/members", Chain{middleware::Project(stores.projects)})
      .Get("/", handler::list::MembersGet(stores.users));
}

// GET P/dashboard/.
void registerDashboardHandler(const RouteGroup& project, const Stores& stores) {
  project.Get("/dashboard/", handler::display::DashboardGet(stores.dashboard));
}

// POST P/settings/project/export (ProjectJson of exporting).
void registerProjectExportHandler(const RouteGroup& project, const Stores& stores) {
  project.Post("/settings/project/export",
               handler::exporting::ProjectJson(stores.projects));
}

// PUT P/comment: an edit of a comment.
void registerCommentsHandler(const RouteGroup& project, const Stores& stores) {
  project.Put("/comment", handler::update::CommentPut(stores.comments));
}

// POST P/ci: a build's report of a SUT version, authorised by the project's
// token in the body rather than by a session.
void registerCIIntegrationHandler(const RouteGroup& project, const Stores& stores) {
  project.Post("/ci", handler::ci_integration::IntegrationPost({.Results = stores.versionResults,
                                                                .TaskGetter = stores.tasks,
                                                                .TaskAdder = stores.tasks,
                                                                .Versions = stores.projects}));
}

// Every route below the project prefix runs the project chain first.
void registerProjectsHandler(const RouteGroup& r, const Stores& stores) {
  registerProjectCreateHandler(r, stores);
  const RouteGroup project =
      r.Group("/:container/:project",
              Chain{middleware::Container(stores.users, stores.groups), middleware::Project(stores.projects)});
  registerProjectHandler(project);
  registerProjectVersionsHandler(project, stores);
  registerProjectSettingsHandler(project, stores);
  registerProjectLabelsHandler(project, stores);
  registerProjectRolesHandler(project, stores);
  registerCasesHandler(project, stores);
  registerCaseHandler(project, stores);
  registerCaseExecuteHandler(project, stores);
  registerCaseLabelsHandler(project, stores);
  registerSequencesHandler(project, stores);
  registerSequenceHandler(project, stores);
  registerSequenceExecuteHandler(project, stores);
  registerSequenceLabelsHandler(project, stores);
  registerProtocolsHandler(project, stores);
  registerCaseProtocolsHandler(project, stores);
  registerSequenceProtocolsHandler(project, stores);
  registerProtocolsJSONHandler(project, stores);
  registerMembersHandler(project, stores);
  registerMemberHandler(project, stores);
  registerDashboardHandler(project, stores);
  registerProjectExportHandler(project, stores);
  registerCommentsHandler(project, stores);
  registerCIIntegrationHandler(project, stores);
}

// GET /groups/new, the form, and POST /groups/save.
void registerGroupHandler(const RouteGroup& r, const Stores& stores) {
  r.Get("/groups/new", handler::display::ShowGroupGet);
  r.Post("/groups/save", handler::creation::GroupPost({.Groups = stores.groups, .Names = stores.owners}));
}

// GET and PUT /dashboard/tasks/opened and /dashboard/tasks/closed, GET
// /dashboard/tasks/opened/async and /dashboard/tasks/closed/async.
void registerTaskHandler(const RouteGroup& r, const Stores& stores) {
  for (const bool opened : {true, false}) {
    const std::string view = opened ? "/dashboard/tasks/opened" : "/dashboard/tasks/closed";
    r.Get(view, handler::task::GetTask(stores.tasks, opened));
    r.Get(view + "/async", handler::task::GetAsyncTaskTab(stores.tasks, opened));
    r.Put(view, handler::task::ItemPut({.TaskGetter = stores.tasks, .TaskAdder = stores.tasks}));
  }
}

// POST /markdown: the form value "text" as the pages show Markdown, for the
// previews of the editors.
void registerParseMarkdownHandler(const RouteGroup& r) { r.Post("/markdown", handler::display::ParseMarkdown); }

// POST /sanitize: the form value "text" as pages let HTML through.
void registerSanitizeHandler(const RouteGroup& r) { r.Post("/sanitize", handler::display::Sanitize); }

void registerUtilHandler(const RouteGroup& r) {
  registerParseMarkdownHandler(r);
  registerSanitizeHandler(r);
}

// GET /users/:profile, the profile, and GET and PUT /users/:profile/settings.
void registerProfileHandler(const RouteGroup& r, const Stores& stores,
                            const std::shared_ptr<handler::usersession::Throttle>& throttle) {
  r.Get("/users/:profile", handler::display::ShowProfileGet(stores.users));
  r.Get("/users/:profile/settings", handler::display::EditProfileGet);
  r.Put("/users/:profile/settings", handler::update::EditProfilePut({.Accounts = stores.users,
                                                                     .Passwords = stores.users,
                                                                     .Users = stores.users,
                                                                     .Sessions = sessions::ProcessStore()},
                                                                    throttle));
}

// A frame template that is missing or broken would fail every page and
// every error answer, down to a bare 500; start-up ends instead.
void loadFrameTemplates() {
  try {
    errors::LoadErrorPages();
    handler::LoadFrames();
  } catch (const platform::abort::Abort& e) {
    platform::abort::Throw(fmt::format("The templates of the frame cannot be used: {}", e.Message()));
  }
}

}  // namespace

http::Handler InitRouter() { return InitRouter(NewStores(store::engine(), config::configuration.DataDir)); }

// The pages' run ids are signed with the key the database keeps, made on
// the first start, so that a run under way outlives a restart.
void initRunIDs(const Stores& stores) {
  if (!stores.runIDKey) return;
  handler::UseRunIDKey(stores.runIDKey->Keep(
      platform::securecookie::HexEncode(platform::securecookie::RandomKey(kRunIDKeyBytes))));
}

http::Handler InitRouter(const Stores& stores) {
  loadFrameTemplates();
  initRunIDs(stores);
  const Chain authChain = initSession(stores);
  const Router inner = registerAuthRouter(stores);
  Router outer = registerStaticRouter(authChain, stores);

  const auto throttle = std::make_shared<handler::usersession::Throttle>();
  registerAboutGet(inner, stores);
  registerAccountHandler(inner, stores, throttle);
  registerExploreHandler(inner, stores);
  registerSystemSettingsHandler(inner, stores);
  registerProjectsHandler(inner, stores);
  registerGroupHandler(inner, stores);
  registerTaskHandler(inner, stores);
  registerUtilHandler(inner);
  registerProfileHandler(inner, stores, throttle);

  outer.Get("/", defaultRedirect("/explore"));
  // Writes from another site are refused before the session is read.
  // What a signed-in user is shown stays in no cache.
  const Chain pages = Chain{SameOrigin()}.Extend(authChain).Extend(Chain{middleware::PrivateAnswers()});
  allMethods(outer, "/*", pages.Then(inner));
  return outer;
}

}  // namespace vrn::web::routing
