/*
 * Checks the router from outside: which handler a request reaches, what it captures, when it is
 * redirected or refused, and what happens when a handler throws. The handlers made by named write
 * their name and parameters into the body and the filters made by mark put a word in front, so one
 * string comparison shows route, values and filter order together. Most tests pass a Request and
 * an Answer straight to the router through serve. The last one starts a real http::Server, to show
 * that a throwing handler does not take the server down.
 */
#include "platform/router/router.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/abort/abort.h"
#include "platform/http/server.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::router {

// External linkage and no inlining, so that the frame shows up by name.
[[noreturn]] __attribute__((noinline)) void abortDeepInHandler() { abort::Throw("template broken"); }

namespace {

using http::Answer;
using http::Request;

// A handler that writes its name and the values of its parameters.
http::Handler named(std::string name, std::vector<std::string> params = {}) {
  return [name, params](Answer& a, Request& r) {
    std::string out = name;
    for (const auto& p : params) out += " " + p + "=" + r.Param(p).value_or("<none>");
    a.Write(out);
  };
}

// A filter that marks the body, so that the order of a chain shows.
Filter mark(std::string text) {
  // The word is written before next runs, so words appear in the order the filters are entered,
  // outermost first.
  return [text](Answer& a, Request& r, const http::Handler& next) {
    a.Write(text + " ");
    next(a, r);
  };
}

// Two routers set up like the site's: file routes and a catch-all outside,
// the application's routes inside.
Router siteRouters() {
  Router inner;
  inner.Get("/about", named("about"));
  const RouteGroup explore = inner.Group("/explore");
  // The "/" inside a group registers "/explore/" with its slash, which is why the table expects
  // "/explore" to be redirected there.
  explore.Get("/", named("explore"));
  explore.Get("/projects", named("projects"));
  explore.Get("/*", named("explore-rest", {"*"}));
  inner.Get("/users/:profile", named("profile", {"profile"}));
  // This path has GET only. A POST to "/things/new" therefore falls back to the parameter route
  // below it and arrives with name=new.
  inner.Get("/things/new", named("new thing"));
  inner.Post("/things/:name", named("post thing", {"name"}));

  const std::vector<std::string> p = {"container", "project"};
  // Puts container and project in front of the extra names, in path order: with({"testcase"})
  // yields container, project, testcase. It holds p by reference, so it must not leave this
  // function.
  const auto with = [&p](std::vector<std::string> more) {
    more.insert(more.begin(), p.begin(), p.end());
    return more;
  };
  // The filter applies to the routes of this group and of the groups nested in it, so a single
  // test case answers with "P T", the outer filter first.
  const RouteGroup project = inner.Group("/:container/:project", Chain{mark("P")});
  project.Get("/", named("project", p));
  project.Get("/dashboard/", named("dashboard", p));
  const RouteGroup cases = project.Group("/testcases");
  cases.Get("/", named("cases", p));
  cases.Get("/new", named("new case", p));
  cases.Get("/print", named("print cases", p));
  // The parameter stands beside the fixed segments "new" and "print", which are tried first. It
  // gets "print" as its value only where the fixed branch leads nowhere, as in
  // "/a/b/testcases/print/edit".
  const RouteGroup oneCase = cases.Group("/:testcase", Chain{mark("T")});
  oneCase.Get("/", named("case", with({"testcase"})));
  oneCase.Get("/edit", named("edit case", with({"testcase"})));
  oneCase.Post("/duplicate", named("duplicate case", with({"testcase"})));
  // The empty path stands for the group's own path, without a slash. The GET route above
  // registered the same path with a slash, and the two share one node, so DELETE on
  // "/a/b/testcases/c" is expected to redirect to the form with the slash.
  oneCase.Delete("", named("delete case", with({"testcase"})));
  project.Get("/protocols/testcases/print", named("print protocols", p));
  project.Get("/protocols/testcases/:testcase/:protocol", named("protocol", with({"testcase", "protocol"})));

  Router outer;
  // Only GET is registered here. A POST to "/static/app.css" goes on to the catch-all and into the
  // inner router, where it fits "/:container/:project", which has no POST, hence the 405.
  outer.Get("/static/*", named("static", {"*"}));
  outer.Get("/", named("root"));
  // A route belongs to one method, so the catch-all is registered once for each. HEAD needs no
  // entry because it falls back to GET, while OPTIONS is left out and so gets a 405. The inner
  // router is a local, so the handler made from it has to keep its routes alive after the return.
  for (const std::string method : {"GET", "DELETE", "POST", "PUT", "PATCH"}) outer.Handle(method, "/*", inner);
  return outer;
}

// Each call gets a new Answer, so no header or body carries over from one request to the next. The
// router itself does keep state: once it has served, it accepts no more routes.
http::Result serve(const Router& router, const std::string& method, const std::string& target) {
  Answer a;
  Request r(method, target);
  router(a, r);
  return a.Finished();
}

TEST(Router, MatchesRedirectsAndRefusesAsTheTableSays) {
  struct Case {
    std::string method, target;
    int status;
    // Read as the Location header for a 301 and as the body for a 200. For other statuses it is
    // left empty and not compared.
    std::string bodyOrLocation;
  };
  const Router router = siteRouters();
  // Two rows traced: "x%2520y" is "x%20y" once the request has decoded its target, and the
  // router's own decoding makes it "x y". "/users/someone/testcases/" first follows "users" and
  // the profile parameter, finds no child for "testcases", and starts again with container=users.
  for (const auto& c : std::vector<Case>{
           // fixed, parameters, catch-alls
           {"GET", "/", 200, "root"},
           {"GET", "/about", 200, "about"},
           {"GET", "/explore/", 200, "explore"},
           {"GET", "/explore/projects", 200, "projects"},
           {"GET", "/explore/unknown", 200, "explore-rest *=unknown"},
           {"GET", "/explore/a/b/c/", 200, "explore-rest *=a/b/c/"},
           {"GET", "/static/css/app.css", 200, "static *=css/app.css"},
           {"GET", "/static/", 200, "static *="},
           {"GET", "/a/b/", 200, "P project container=a project=b"},
           {"GET", "/a/b/testcases/c/", 200, "P T case container=a project=b testcase=c"},
           {"GET", "/a/b/protocols/testcases/c/3", 200, "P protocol container=a project=b testcase=c protocol=3"},
           {"GET", "/a/b/protocols/testcases/print", 200, "P print protocols container=a project=b"},
           {"GET", "/users/someone/testcases/", 200, "P cases container=users project=someone"},
           // parameters are decoded once more; what does not decode stays
           {"GET", "/a/b/testcases/x%2520y/", 200, "P T case container=a project=b testcase=x y"},
           {"GET", "/a/b/testcases/100%25/", 200, "P T case container=a project=b testcase=100%"},
           {"GET", "/a%2Fb/testcases/c/", 200, "P T case container=a project=b testcase=c"},
           // backtracking: a fixed branch without the method gives way
           {"GET", "/a/b/testcases/print/edit", 200, "P T edit case container=a project=b testcase=print"},
           {"POST", "/things/new", 200, "post thing name=new"},
           {"POST", "/static/app.css", 405, ""},
           // HEAD runs the GET route
           {"HEAD", "/about", 200, "about"},
           {"HEAD", "/a/b/testcases/", 200, "P cases container=a project=b"},
           // the trailing slash belongs to the registration
           {"GET", "/explore", 301, "/explore/"},
           {"GET", "/a/b/dashboard", 301, "/a/b/dashboard/"},
           {"GET", "/a/b/testcases?fragment=true", 301, "/a/b/testcases/?fragment=true"},
           {"GET", "/a/b/testcases/new/", 301, "/a/b/testcases/new"},
           {"GET", "/a/b/testcases/print/", 301, "/a/b/testcases/print"},
           {"GET", "/users/someone/", 301, "/users/someone"},
           {"DELETE", "/a/b/testcases/c", 301, "/a/b/testcases/c/"},
           {"DELETE", "/a/b/testcases/c/", 200, "P T delete case container=a project=b testcase=c"},
           // cleaning
           {"GET", "//about", 301, "/about"},
           {"GET", "/x/../about?k=v", 301, "/about?k=v"},
           {"GET", "/explore/./projects/", 200, "explore-rest *=./projects/"},
           {"GET", "//", 404, ""},  // the outer catch-all takes it, and the inner router has no "/"
           // redirects stay on the site
           {"GET", "/%5Cevil/x", 301, "/%5Cevil/x/"},
           {"GET", "//evil/x/", 301, "/evil/x/"},
           {"GET", "/a%3Fb/c%20d%23", 301, "/a%3Fb/c%20d%23/"},
           // wrong method, no route
           {"POST", "/about", 405, ""},
           {"GET", "/things/other", 301, "/things/other/"},  // the project route has GET
           {"PUT", "/things/other", 405, ""},
           {"GET", "/a/b/testcases/c/duplicate", 405, ""},
           {"OPTIONS", "/about", 405, ""},
           {"GET", "/no/such/route/at/all", 404, ""},
           {"GET", "/a/b/no/such/page", 404, ""},
       }) {
    SCOPED_TRACE(c.method + " " + c.target);
    const http::Result r = serve(router, c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 301) {
      EXPECT_EQ(r.headers.Get("Location"), c.bodyOrLocation);
    } else if (c.status == 200) {
      EXPECT_EQ(r.body, c.bodyOrLocation);
    }
  }
}

TEST(Router, RegistrationAbortsOnMalformedPathsAndDuplicates) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> routes;  // method, path; the last one aborts
    std::string message;
  };
  // "/x" and "/x/" collide because a trailing slash is no segment of its own, and "/a/:id" and
  // "/a/:other" collide because the name of a parameter does not tell paths apart. The empty path
  // leaves two spaces in its message.
  for (const auto& c : std::vector<Case>{
           {{{"GET", "/about"}, {"GET", "/about"}}, "/about already handles GET"},
           {{{"GET", "/x"}, {"GET", "/x/"}}, "/x/ already handles GET"},
           {{{"GET", "/a/:id"}, {"GET", "/a/:other"}}, "/a/:other already handles GET"},
           {{{"GET", "about"}}, "Path about must start with slash"},
           {{{"GET", ""}}, "Path  must start with slash"},
           {{{"GET", "/a//b"}}, "Path /a//b has an empty segment"},
           {{{"GET", "/a/*/b"}}, "Path /a/*/b: * must be the last segment"},
           {{{"GET", "/a/:/b"}}, "Path /a/:/b: a parameter needs a name"},
       }) {
    SCOPED_TRACE(c.message);
    Router router;
    // Registers all routes but the last, which must succeed. Writing i + 1 < size keeps the bound
    // from wrapping around on an empty list, though back() below still needs at least one route.
    for (std::size_t i = 0; i + 1 < c.routes.size(); ++i)
      router.Handle(c.routes[i].first, c.routes[i].second, named("x"));
    try {
      router.Handle(c.routes.back().first, c.routes.back().second, named("x"));
      // Reached only when Handle returned normally. An exception of another type passes the catch
      // below and fails the test too.
      FAIL() << "no abort";
    } catch (const abort::Abort& a) {
      EXPECT_EQ(a.Message(), c.message);
    }
  }
  Router router;
  const RouteGroup g = router.Group("/g");
  // Joined to the group the path would read "/gx", which is well formed, so the abort has to come
  // from a check of the path before it is joined.
  EXPECT_THROW(g.Get("x", named("x")), abort::Abort);
  EXPECT_THROW(router.Group("g"), abort::Abort);
  // Unlike in Handle, an empty path is allowed in a group and means the group's path itself.
  g.Get("", named("group itself"));
  EXPECT_EQ(serve(router, "GET", "/g").body, "group itself");
  // Depends on the serve call just above: before the first request this registration would
  // succeed.
  EXPECT_THROW(router.Get("/late", named("late")), abort::Abort);  // the router has served
}

TEST(Chain, ExtendingMakesANewChainAndLeavesTheOldOne) {
  // The same base is extended twice. If Append or Extend changed it, or the results shared their
  // storage, a "B" would turn up in the output of base or withC.
  const Chain base{mark("A")};
  const Chain withB = base.Append({mark("B")});
  const Chain withC = base.Extend(Chain{mark("C"), mark("D")});
  const auto run = [](const Chain& chain) {
    Answer a;
    Request r("GET", "/");
    chain.Then(named("h"))(a, r);
    return a.Body();
  };
  EXPECT_EQ(run(base), "A h");
  EXPECT_EQ(run(withB), "A B h");
  EXPECT_EQ(run(withC), "A C D h");
  // A chain without filters hands the request straight to the handler.
  EXPECT_EQ(run(Chain()), "h");
}

TEST(Chain, AFilterThatAnswersStopsTheChainAndValuesItSetsReachTheHandler) {
  const http::ContextKey<std::string> user("user");
  const Filter loadUser = [&user](Answer& a, Request& r, const http::Handler& next) {
    // Returning without a call to next ends the chain here, so the handler never runs for this
    // request.
    if (r.Cookie("session") != "valid") return http::WriteError(a, 400, "Invalid cookie!");
    r.SetValue(user, std::string("alice"));
    next(a, r);
  };
  // The value is dereferenced without a test. That holds because loadUser lets a request through
  // only after setting it.
  const http::Handler handler = Chain{loadUser}.Then([&user](Answer& a, Request& r) { a.Write(*r.Value(user)); });
  // The second body ends in a line feed that is not in the filter's text: WriteError adds it.
  for (const auto& [cookie, status, body] : std::vector<std::tuple<std::string, int, std::string>>{
           {"session=valid", 200, "alice"}, {"session=spoiled", 400, "Invalid cookie!\n"}}) {
    Answer a;
    Request r("GET", "/", http::Headers{{"Cookie", cookie}});
    handler(a, r);
    EXPECT_EQ(a.Finished().status, status);
    EXPECT_EQ(a.Body(), body);
  }
}

TEST(Router, HandsFailuresToTheFailureHandlerWithWhereTheyCameFrom) {
  Router router;
  // Sets a header and writes part of a body before it throws, so that the test can tell whether
  // the failure page replaces the unfinished answer or is added to it.
  router.Get("/runtime", [](Answer& a, Request&) {
    a.Header().Set("X-Half", "done");
    a.Write("half a page");
    throw std::runtime_error("store failed");
  });
  router.Get("/abort", [](Answer&, Request&) { abortDeepInHandler(); });
  router.Get("/int", [](Answer&, Request&) { throw 42; });
  Failure seen;
  router.SetFailure([&seen](Answer& a, Request&, const Failure& f) {
    // The copy outlives the request, and its exception pointer keeps the thrown object alive, so
    // the test can rethrow it later to check its type.
    seen = f;
    a.WriteHeader(500);
    a.Write("failure page");
  });

  const http::Result r = serve(router, "GET", "/runtime");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "failure page");
  EXPECT_FALSE(r.headers.Has("X-Half"));
  EXPECT_EQ(seen.message, "store failed");
  EXPECT_FALSE(seen.stack.empty());
  EXPECT_THROW(std::rethrow_exception(seen.error), std::runtime_error);

  serve(router, "GET", "/abort");
  EXPECT_EQ(seen.message, "template broken");
  EXPECT_NE(seen.stack.find("abortDeepInHandler"), std::string::npos) << seen.stack;

  // An int has no what() and no common base with the other exceptions, so this shows that the
  // failure handler is called for any thrown type.
  EXPECT_EQ(serve(router, "GET", "/int").body, "failure page");
  EXPECT_THROW(std::rethrow_exception(seen.error), int);
}

TEST(Router, CallsItsOwnNotFoundAndMethodNotAllowedHandlers) {
  Router router;
  router.Get("/x", named("x"));
  router.Put("/x", named("x"));
  router.SetNotFound([](Answer& a, Request&) { http::WriteError(a, 404, "custom 404"); });
  std::vector<std::string> allowed;
  router.SetMethodNotAllowed([&allowed](Answer& a, Request&, const std::vector<std::string>& methods) {
    allowed = methods;
    http::WriteError(a, 405, "custom 405");
  });
  // No route has the path "/y", so it is not found; "/x" exists but lacks POST, so it goes to the
  // other handler, which receives the methods the path does have.
  EXPECT_EQ(serve(router, "GET", "/y").body, "custom 404\n");
  EXPECT_EQ(serve(router, "POST", "/x").body, "custom 405\n");
  EXPECT_EQ(allowed, (std::vector<std::string>{"GET", "PUT"}));
}

TEST(Router, AFailingRouteIsAnsweredAndTheServerGoesOnServing) {
  Router router;
  router.Get("/fail", [](Answer&, Request&) { abortDeepInHandler(); });
  router.Get("/fine", named("fine"));
  router.SetFailure([](Answer& a, Request&, const Failure& f) {
    a.WriteHeader(500);
    // The stack test is written as a digit, so the "0" at the end of the expected body means that
    // a stack was present.
    a.Write("<!DOCTYPE html><title>An unexpected error occurred.</title>" + std::to_string(f.stack.empty()));
  });
  http::Server server(router);
  const int port = server.Start();
  const auto failed = testutil::Request(port, "GET", "/fail");
  // ASSERT rather than EXPECT, because the lines below dereference the result.
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "<!DOCTYPE html><title>An unexpected error occurred.</title>0");
  // The failure handler sets no content type, so this value has to come from the layers beneath
  // it.
  EXPECT_EQ(failed->Header("content-type"), "text/html; charset=utf-8");
  // The second request goes to the same running server and shows that it still answers after the
  // failure.
  const auto fine = testutil::Request(port, "GET", "/fine");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
  EXPECT_EQ(fine->body, "fine");
}

}  // namespace
}  // namespace vrn::platform::router
