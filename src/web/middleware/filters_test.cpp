/*
 * Runs the filters inside real routers, over fake stores, and checks the status, the body and the
 * log of what comes back. World holds the fakes with their rows, routes() chains the loaders over
 * them, and showEntries ends those routes by writing the context entries into the body, so that
 * one string shows what the loaders stored. serve() sends a single request and returns the answer
 * together with the captured stderr. The Auth tests use a smaller router over FakeSessions, and
 * one loader test puts Auth ahead of the loaders to see which user reaches the project store.
 */
#include "web/middleware/filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "platform/router/router.h"
#include "web/errors/errors.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {
namespace {

using domain::group::Group;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;
using ProjectRecord = domain::project::Project;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;
using domain::user::User;
using platform::http::Answer;
using platform::http::Headers;
using platform::http::Request;
using platform::router::Chain;
using platform::router::Router;

// Objects by key. Asking for the key `failing` throws, as a broken database would.
template <class T>
struct Rows {
  std::map<std::string, T> rows;
  // Holds a single key, so that a fake can fail for one object while its other rows still load.
  std::string failing;

  std::optional<T> find(const std::string& key) const {
    // Tested before the lookup, so the key fails without having a row: "broken-user" is in no map,
    // yet its request must end in 500 and not in the 400 of an unknown container.
    if (key == failing) throw std::runtime_error("database is locked");
    const auto it = rows.find(key);
    if (it == rows.end()) return std::nullopt;
    // Returns a copy, so a filter or handler that changes its object leaves the row as it was for
    // the next request.
    return it->second;
  }
};

std::string keyOf(const ProjectID& id) { return id.Owner() + "/" + id.Project(); }
// The cast selects the ProjectID overload for the first part, giving "alice/web/login". The kind
// of the test is not in the key, which is why FakeCases and FakeSequences look at IsCase
// themselves.
std::string keyOf(const TestID& id) { return keyOf(static_cast<const ProjectID&>(id)) + "/" + id.Test(); }

// The store fakes inherit the interface that a filter asks for and Rows for the data, so their
// methods have little more to do than turn an identifier into a key.
struct FakeUsers : UserRetriever, Rows<User> {
  std::optional<User> Get(const ActorID& id) const override { return find(id.Actor()); }
};
struct FakeGroups : GroupRetriever, Rows<Group> {
  std::optional<Group> Get(const ActorID& id) const override { return find(id.Actor()); }
};
// Keeps whom each load was for: the user of the request, or "" for a visitor.
struct FakeProjects : ProjectStore, Rows<ProjectRecord> {
  // Mutable because Load is const in the interface but has to record its caller.
  mutable std::vector<std::string> callers;
  std::optional<ProjectRecord> Load(const ProjectID& id, const User* caller) const override {
    // Recorded before the lookup, so a load that throws or finds nothing is listed too.
    callers.push_back(caller ? caller->Name : "");
    return find(keyOf(id));
  }
};
// The test's kind must match the store's: a loader that built the id with
// the wrong flag finds nothing.
struct FakeCases : TestCaseStore, Rows<Case> {
  std::optional<Case> Get(const TestID& id) const override { return id.IsCase() ? find(keyOf(id)) : std::nullopt; }
};
struct FakeSequences : TestSequenceStore, Rows<Sequence> {
  // The opposite test to the one in FakeCases: an id built as a case finds nothing here, even if a
  // sequence bears that name.
  std::optional<Sequence> Get(const TestID& id) const override { return id.IsCase() ? std::nullopt : find(keyOf(id)); }
};
// A test's protocols, of which a loader asks for one by its number.
template <class P>
std::optional<P> numbered(const std::optional<std::vector<P>>& protocols, int nr) {
  // A test without a row arrives as nullopt and is treated as an empty list, so the result is "no
  // such protocol" and not a failure. value_or returns a vector of its own, which lives until the
  // loop ends.
  for (const P& p : protocols.value_or(std::vector<P>{})) {
    if (p.ProtocolNr == nr) return p;
  }
  return std::nullopt;
}
struct FakeCaseProtocols : CaseProtocolStore, Rows<std::vector<CaseExecutionProtocol>> {
  std::optional<CaseExecutionProtocol> FindCaseExecutionProtocol(const TestID& id, int nr) const override {
    // The row is looked up by the test alone and holds the protocols of all its versions. A
    // failing key throws in find, before numbered gets to run.
    return numbered(find(keyOf(id)), nr);
  }
};
struct FakeSequenceProtocols : SequenceProtocolStore, Rows<std::vector<SequenceExecutionProtocol>> {
  std::optional<SequenceExecutionProtocol> FindSequenceExecutionProtocol(const TestID& id, int nr) const override {
    return numbered(find(keyOf(id)), nr);
  }
};

template <class T>
T named(std::string name, std::string description = "") {
  T t;
  t.Name = std::move(name);
  // Compiled only for types that have a Description; for the others a description passed in is
  // dropped without an error, so the one helper serves them all.
  if constexpr (requires { t.Description; }) t.Description = std::move(description);
  return t;
}

template <class T>
T inProject(std::string name, const ProjectID& project) {
  T t = named<T>(std::move(name));
  // Works for types whose Project field takes a whole ProjectID. A project record stores its owner
  // by itself, so World sets that by hand.
  t.Project = project;
  return t;
}

template <class P>
P protocol(const TestID& test, int version, int nr) {
  P p;
  // The version goes into the id, not into a field beside it; describeProtocol reads it back from
  // there for the "@v" part.
  p.TestVersion = TestVersionID(test, version);
  p.ProtocolNr = nr;
  return p;
}

// The world of the loader tests. The user alice and the group team own a
// public project "web" each; a group also bears alice's name, so that the
// lookup order shows. Keys with "broken" fail in their store.
struct World {
  // The filters take pointers to const stores. World keeps non-const ones, so that its constructor
  // can fill the rows and a test can read the recorded callers afterwards.
  std::shared_ptr<FakeUsers> users = std::make_shared<FakeUsers>();
  std::shared_ptr<FakeGroups> groups = std::make_shared<FakeGroups>();
  std::shared_ptr<FakeProjects> projects = std::make_shared<FakeProjects>();
  std::shared_ptr<FakeCases> cases = std::make_shared<FakeCases>();
  std::shared_ptr<FakeSequences> sequences = std::make_shared<FakeSequences>();
  std::shared_ptr<FakeCaseProtocols> caseProtocols = std::make_shared<FakeCaseProtocols>();
  std::shared_ptr<FakeSequenceProtocols> sequenceProtocols = std::make_shared<FakeSequenceProtocols>();

  World() {
    users->rows["alice"] = named<User>("alice");
    users->failing = "broken-user";
    // If the group were looked up first, the container would print as "group:alice(shadowed)"
    // instead of "user:alice".
    groups->rows["alice"] = named<Group>("alice", "shadowed");
    groups->rows["team"] = named<Group>("team");
    // Reached only because no user has this name: the user lookup finds nothing, and the group
    // lookup then throws.
    groups->failing = "broken-group";
    for (const std::string owner : {"alice", "team"}) {
      // p refers to the record inside the map, so the lines below change the stored row. Both
      // projects are called "web"; the description, "of alice" or "of team", tells in the body
      // which one was loaded.
      auto& p = projects->rows[owner + "/web"] = named<ProjectRecord>("web", "of " + owner);
      p.Owner = ActorID(owner);
      // The routes() router has no Auth, so its requests come without a user. The projects must be
      // public, or the test loaders would refuse with 403 before they look anything up.
      p.Visibility = domain::visibility::Public;
    }
    projects->failing = "alice/broken";
    const ProjectID web(ActorID("alice"), "web");
    cases->rows["alice/web/login"] = inProject<Case>("login", web);
    // This case loads, but its protocols fail below. The request thus gets past Testcase and
    // breaks only in CaseProtocol.
    cases->rows["alice/web/unreadable"] = inProject<Case>("unreadable", web);
    cases->failing = "alice/web/broken";
    sequences->rows["alice/web/smoke"] = inProject<Sequence>("smoke", web);
    sequences->failing = "alice/web/broken";
    // Version 1 holds protocols 1 and 3, version 2 holds 2 and 4.
    const TestID login(web, "login", true);
    // The numbers run on across the versions, so 3 belongs to version 1 although version 2 already
    // holds 2. A lookup that kept to one version would miss half of them.
    for (const auto& [version, nr] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {1, 3}, {2, 4}}) {
      caseProtocols->rows["alice/web/login"].push_back(protocol<CaseExecutionProtocol>(login, version, nr));
    }
    caseProtocols->failing = "alice/web/unreadable";
    const TestID smoke(web, "smoke", false);
    sequenceProtocols->rows["alice/web/smoke"] = {protocol<SequenceExecutionProtocol>(smoke, 1, 1),
                                                  protocol<SequenceExecutionProtocol>(smoke, 2, 2)};
  }
};

std::string describeContainer(const Request& r) {
  const ContainerEntry* c = r.Value(ContainerKey());
  // A dash stands for a missing entry, which shows that no loader of that kind ran on the route.
  if (c == nullptr) return "-";
  if (const auto* u = std::get_if<std::shared_ptr<User>>(c)) return "user:" + (*u)->Name;
  // std::get throws if the entry holds anything but a group at this point, so an unexpected kind
  // of container cannot be printed as one.
  const auto& g = std::get<std::shared_ptr<Group>>(*c);
  return "group:" + g->Name + "(" + g->Description + ")";
}

std::string describeProtocol(const Request& r) {
  const ProtocolEntry* p = r.Value(ProtocolKey());
  if (p == nullptr) return "-";
  // Protocol 3 of version 1 prints as "case:3@v1". The kind comes from the variant, so a protocol
  // stored by the wrong loader would show up in the text.
  if (const auto* c = std::get_if<std::shared_ptr<CaseExecutionProtocol>>(p)) {
    return "case:" + std::to_string((*c)->ProtocolNr) + "@v" + std::to_string((*c)->TestVersion.TestVersion());
  }
  const auto& s = std::get<std::shared_ptr<SequenceExecutionProtocol>>(*p);
  return "sequence:" + std::to_string(s->ProtocolNr) + "@v" + std::to_string(s->TestVersion.TestVersion());
}

// The handler at the end of every route: what the loaders left in the context.
void showEntries(Answer& w, Request& r) {
  const ProjectEntry* p = r.Value(ProjectKey());
  const CaseEntry* c = r.Value(TestCaseKey());
  const SequenceEntry* s = r.Value(TestSequenceKey());
  // Only the outer pointers are tested. The inner ones are dereferenced directly, which relies on
  // the loaders never storing an empty project, case or sequence.
  w.Write("container=" + describeContainer(r) +
          " project=" + (p ? (*p)->Owner.Actor() + "/" + (*p)->Name + "(" + (*p)->Description + ")" : "-") + " case=" +
          (c ? (*c)->Name : "-") + " sequence=" + (s ? (*s)->Name : "-") + " protocol=" + describeProtocol(r));
}

// The routes as the route table lays them out, and a few that lack a
// parameter or an earlier loader.
Router routes(const World& w) {
  Router router;
  // The chain of this group runs ahead of those of the groups nested in it, and Container stands
  // before Project because Project needs the container entry.
  const auto project = router.Group("/:container/:project", Chain{Container(w.users, w.groups), Project(w.projects)});
  // Routes registered with "/" are requested with a closing slash, as in /alice/web/, and those
  // registered with "" without one.
  project.Get("/", showEntries);
  project.Group("/testcases/:testcase", Chain{Testcase(w.cases)}).Get("/", showEntries);
  project.Group("/testsequences/:testsequence", Chain{TestSequence(w.sequences)}).Get("/", showEntries);
  project.Group("/protocols/testcases/:testcase/:protocol", Chain{Testcase(w.cases), CaseProtocol(w.caseProtocols)})
      .Get("", showEntries);
  project
      .Group("/protocols/testsequences/:testsequence/:protocol",
             Chain{TestSequence(w.sequences), SequenceProtocol(w.sequenceProtocols)})
      .Get("", showEntries);

  // Project runs here on a path that has no project parameter, which leads to the "Routing failed"
  // answer of RouteParam.
  router.Group("/no-project/:container", Chain{Container(w.users, w.groups), Project(w.projects)}).Get("", showEntries);
  router.Group("/no-container/:project", Chain{Project(w.projects)}).Get("", showEntries);
  router.Group("/no-project-entry/:testsequence", Chain{TestSequence(w.sequences)}).Get("", showEntries);
  router
      .Group("/:container/:project/no-case/:protocol",
             Chain{Container(w.users, w.groups), Project(w.projects), CaseProtocol(w.caseProtocols)})
      .Get("", showEntries);
  return router;
}

struct Served {
  platform::http::Result answer;
  std::string log;
};

// The request is taken by value because the router needs one it can change; the context entries go
// into this copy.
Served serve(const Router& router, Request r) {
  platform::log::Init(false);
  // Googletest allows one stderr capture at a time. It is started right before the request and
  // ended by GetCapturedStderr below, so the log text belongs to this request alone.
  testing::internal::CaptureStderr();
  Answer a;
  router(a, r);
  // Braces evaluate from left to right: the answer is finished first, and whatever that may log is
  // still captured.
  return {a.Finished(), testing::internal::GetCapturedStderr()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Loaders, PutTheNamedObjectsIntoTheContext) {
  struct Row {
    std::string target;
    std::string want;
  };
  const World world;
  const Router router = routes(world);
  // In the row with %2B4 the parameter is an encoded "+4"; it must be decoded and read as the
  // number 4, which gives protocol 4 of version 2.
  for (const auto& [target, want] : std::vector<Row>{
           {"/alice/web/", "container=user:alice project=alice/web(of alice) case=- sequence=- protocol=-"},
           // a group is found when no user bears the name; its own project, not alice's
           {"/team/web/", "container=group:team() project=team/web(of team) case=- sequence=- protocol=-"},
           {"/alice/web/testcases/login/",
            "container=user:alice project=alice/web(of alice) case=login sequence=- protocol=-"},
           {"/alice/web/testsequences/smoke/",
            "container=user:alice project=alice/web(of alice) case=- sequence=smoke protocol=-"},
           // the number, whichever version holds it
           {"/alice/web/protocols/testcases/login/3",
            "container=user:alice project=alice/web(of alice) case=login sequence=- protocol=case:3@v1"},
           {"/alice/web/protocols/testcases/login/%2B4",
            "container=user:alice project=alice/web(of alice) case=login sequence=- protocol=case:4@v2"},
           {"/alice/web/protocols/testsequences/smoke/2",
            "container=user:alice project=alice/web(of alice) case=- sequence=smoke protocol=sequence:2@v2"},
       }) {
    SCOPED_TRACE(target);
    const Served s = serve(router, Request("GET", target));
    EXPECT_EQ(s.answer.status, 200);
    EXPECT_EQ(s.answer.body, want);
    // A load that succeeds must leave no line in the log.
    EXPECT_EQ(s.log, "");
  }
}

TEST(Loaders, AnswerWhatTheyCannotLoad) {
  struct Row {
    std::string target;
    int status;
    std::string title;
    std::vector<std::string> logParts;
  };
  const World world;
  const Router router = routes(world);
  // The start of the long identifier form, completed in the rows to, for example, "ghost
  // isCase:true}". The messages of the sequence loader use the short form of PlainForm instead, so
  // the two cannot be exchanged in the table.
  const std::string caseID = "{ProjectID:{ActorID:alice project:web} test:";
  // Titles are written as they appear in the page, with the apostrophe as &#39;. The number
  // 2147483648 is one more than a 32-bit int can hold and must be answered like "abc", with 404. A
  // row with empty logParts still goes through the position checks at the end of the loop.
  for (const auto& row : std::vector<Row>{
           {"/nobody/web/",
            400,
            "Requested container doesn&#39;t exist!",
            {"Status: Bad Request\nClient request non-existent container 'nobody'.", "Request was:\nGET /nobody/web/"}},
           {"/broken-user/web/",
            500,
            "We are sorry :/",
            {"Unable to load container with id: 'broken-user'.", "    Caused by: database is locked"}},
           {"/broken-group/web/",
            500,
            "We are sorry :/",
            {"Unable to load container with id: 'broken-group'.", "    Caused by: database is locked"}},
           {"/alice/ghost/",
            404,
            "The project you requested doesn&#39;t exist.",
            {"Status: Not Found\nClient request non-existent project {alice ghost}."}},
           {"/alice/broken/",
            500,
            "We are sorry :/",
            {"Unable to load project with id: {alice broken}.", "    Caused by: database is locked"}},
           {"/alice/web/testcases/ghost/",
            404,
            "The testcase you requested doesn&#39;t exist.",
            {"Client request non-existent testcase " + caseID + "ghost isCase:true}."}},
           {"/alice/web/testcases/broken/",
            500,
            "We are sorry :/",
            {"Unable to load testcase with id: " + caseID + "broken isCase:true}.",
             "    Caused by: database is locked"}},
           // a sequence is not found under a case's name, nor a case under a sequence's
           {"/alice/web/testsequences/login/",
            404,
            "The sequence you requested doesn&#39;t exist.",
            {"Client request non-existent testsequence {{alice web} login false}."}},
           {"/alice/web/testcases/smoke/", 404, "The testcase you requested doesn&#39;t exist.", {}},
           {"/alice/web/testsequences/broken/",
            500,
            "We are sorry :/",
            {"Unable to load sequence with id: {{alice web} broken false}.", "    Caused by: database is locked"}},
           {"/alice/web/protocols/testcases/login/9",
            404,
            "The protocol you requestsed doesn&#39;t exist",
            {"Client request non-existent protocol 9 for case " + caseID + "login isCase:true}."}},
           {"/alice/web/protocols/testsequences/smoke/3",
            404,
            "The protocol you requestsed doesn&#39;t exist",
            {"Client request non-existent protocol 3 for sequence " + caseID + "smoke isCase:false}."}},
           // a text that is no protocol number names no protocol
           {"/alice/web/protocols/testcases/login/abc",
            404,
            "The protocol you requestsed doesn&#39;t exist",
            {"Client request non-existent protocol abc for case " + caseID + "login isCase:true}."}},
           {"/alice/web/protocols/testcases/login/2147483648",
            404,
            "The protocol you requestsed doesn&#39;t exist",
            {"Client request non-existent protocol 2147483648 for case " + caseID + "login isCase:true}."}},
           {"/alice/web/protocols/testcases/unreadable/1",
            500,
            "Not yet recognized error!",
            {"An unknown error occurred.", "    Caused by: database is locked", "Request was:"}},
           // loaders on routes without their parameter or without the loader before them
           {"/no-project/alice",
            500,
            "We couldn&#39;t handle your request.",
            {"Routing failed: the route parameter \"project\" was not received.", "Request was:"}},
           {"/no-container/web", 500, "We are sorry :/", {"Given container is neither a group nor a user, but <none>"}},
           {"/no-project-entry/smoke", 500, "We are sorry :/", {"Given project is not a project, but <none>"}},
           {"/alice/web/no-case/1", 500, "We are sorry :/", {"Given case is not a case, but <none>"}},
       }) {
    SCOPED_TRACE(row.target);
    const Served s = serve(router, Request("GET", row.target));
    EXPECT_EQ(s.answer.status, row.status);
    // Compared with the heading's markup around it, so the same words elsewhere on the page do not
    // count.
    EXPECT_TRUE(contains(s.answer.body, "<h1 class=\"h3 card-title\">" + row.title + "</h1>")) << s.answer.body;
    for (const auto& part : row.logParts) EXPECT_TRUE(contains(s.log, part)) << s.log;
    // The position in the log is the loader's, not one inside the error builder.
    EXPECT_TRUE(contains(s.log, "    Created at: ") && contains(s.log, "src/web/middleware/")) << s.log;
    EXPECT_FALSE(contains(s.log, "src/web/errors/")) << s.log;
  }
}

TEST(Loaders, FragmentRequestsGetTheModalPage) {
  const World world;
  const Served s = serve(routes(world), Request("GET", "/alice/ghost/?fragment=true"));
  EXPECT_EQ(s.answer.status, 404);
  // The prefix stops before the closing quote of the class attribute, so further classes may
  // follow "modal".
  EXPECT_TRUE(s.answer.body.starts_with("<div class=\"modal")) << s.answer.body;
}

TEST(Loaders, ThePlainTestsequenceKeyDoesNotReplaceTheSequence) {
  const World world;
  Router router;
  // This key has the same entry type as the loader's, so only the identity of the keys can hold
  // the two entries apart.
  const platform::http::ContextKey<SequenceEntry> plain("testsequence");
  router
      .Group("/:container/:project/:testsequence",
             Chain{Container(world.users, world.groups), Project(world.projects), TestSequence(world.sequences)})
      .Get("", [&](Answer& w, Request& r) {
        // Added after the loader has run, when a shared key would let the impostor take the place
        // of the loaded sequence. The handler writes both entries, and "smoke impostor" shows that
        // they stay separate.
        AddToContext(r, plain, std::make_shared<Sequence>(named<Sequence>("impostor")));
        w.Write((*r.Value(TestSequenceKey()))->Name + " " + (*r.Value(plain))->Name);
      });
  EXPECT_EQ(serve(router, Request("GET", "/alice/web/smoke")).answer.body, "smoke impostor");
}

// A session store that knows one cookie value per user and fails on any other.
struct FakeSessions : SessionHandler {
  std::optional<User> GetCurrent(Request& r) const override {
    const auto cookie = r.Cookie("session");
    // No cookie means a visitor and is not a failure; Auth then stores an empty entry and goes on.
    if (!cookie) return std::nullopt;
    // Any other value throws, which Attempt catches and hands to Auth as the cause of its 400.
    if (*cookie != "alice-signed") throw std::runtime_error("the value is not valid");
    return named<User>("alice");
  }
  // The negative age is sent as "Max-Age=0", at which a browser drops the cookie. The name and
  // path have to be those of the cookie it should remove.
  void Expire(Answer& w) const override { w.SetCookie({.name = "session", .path = "/", .maxAge = -1}); }
};

Router authRoutes() {
  Router router;
  router.Group("", Chain{Auth(std::make_shared<FakeSessions>())}).Get("/whoami", [](Answer& w, Request& r) {
    const UserEntry* user = r.Value(UserKey());
    // Three different texts, so that a missing entry cannot pass for a visitor: Auth has to add an
    // entry even when nobody is signed in.
    w.Write(user == nullptr ? "no entry" : *user ? (*user)->Name : "visitor");
  });
  return router;
}

TEST(Auth, PutsTheUserOrAVisitorIntoTheContext) {
  const Router router = authRoutes();
  const Served visitor = serve(router, Request("GET", "/whoami"));
  EXPECT_EQ(visitor.answer.status, 200);
  EXPECT_EQ(visitor.answer.body, "visitor");
  const Served alice = serve(router, Request("GET", "/whoami", Headers{{"Cookie", "session=alice-signed"}}));
  EXPECT_EQ(alice.answer.body, "alice");
  // A session that can be read leaves the browser's cookie alone.
  EXPECT_FALSE(alice.answer.headers.Has("Set-Cookie"));
}

TEST(Auth, AnUnreadableCookieIsRefusedAndExpired) {
  const Served s = serve(authRoutes(), Request("GET", "/whoami", Headers{{"Cookie", "session=forged"}}));
  EXPECT_EQ(s.answer.status, 400);
  EXPECT_TRUE(contains(s.answer.body, "Invalid cookie!"));
  // The message keeps its link as markup, unlike the titles, whose special characters are escaped.
  EXPECT_TRUE(contains(s.answer.body, "please <a href='https://"));
  // Comparing the whole list also proves that no second cookie is set beside the expired one.
  EXPECT_EQ(s.answer.headers.Values("Set-Cookie"), std::vector<std::string>{"session=; Path=/; Max-Age=0"});
  EXPECT_TRUE(contains(s.log,
                       "Status: Bad Request\nAuth: Couldn't get user information out of request.\n"
                       "    Created at: "))
      << s.log;
  // The logged position must lie in the filter that refused, not in the error builder it calls.
  EXPECT_TRUE(contains(s.log, "auth.cpp:"));
  // The cause is the text FakeSessions threw, carried from Attempt to the log as an exception_ptr.
  EXPECT_TRUE(contains(s.log, "\n    Caused by: the value is not valid\nRequest was:\nGET /whoami")) << s.log;
  // The dump masks the cookie that failed.
  EXPECT_FALSE(contains(s.log, "forged")) << s.log;
}

// The project is loaded with what the request's user holds in it.
TEST(Loaders, LoadTheProjectForTheRequestsUser) {
  const World world;
  Router router;
  // Auth has to run before Project, which passes the user from the context on to Load.
  router.Group("/:container/:project", Chain{Auth(std::make_shared<FakeSessions>()), Container(world.users, world.groups),
                                             Project(world.projects)})
      .Get("/", showEntries);
  EXPECT_EQ(serve(router, Request("GET", "/alice/web/")).answer.status, 200);
  EXPECT_EQ(serve(router, Request("GET", "/team/web/", Headers{{"Cookie", "session=alice-signed"}})).answer.status, 200);
  // One entry for each request, in the order they were sent: the visitor first, then alice, who is
  // passed on although the project belongs to team.
  EXPECT_EQ(world.projects->callers, (std::vector<std::string>{"", "alice"}));
}

TEST(Auth, RefusesToBeBuiltWithoutASessionHandler) {
  platform::log::Init(false);
  testing::internal::CaptureStderr();
  // The pointer is tested when the filter is built, so a wrong setup shows at once and no request
  // is needed to find it.
  EXPECT_THROW(Auth(nullptr), platform::abort::Abort);
  // The message is logged before the abort is thrown, so it is in the capture although Auth never
  // returned.
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "Given session handler must not be nil!"));
}

}  // namespace
}  // namespace vrn::web::middleware
