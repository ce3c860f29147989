// How fast the router matches, over a route table shaped like the site's:
// an outer router with the file routes and a catch-all, and an inner router
// with the application's routes, most of them below "/:container/:project".
// A match of a fixed path must not allocate.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/router/router.h"

namespace {

// Counts the calls of the operator new below, from whichever thread they come. serveWith reads it
// before and after its loop and reports the difference. Relaxed order is enough, since the number
// guards no other data.
std::atomic<long> gAllocations{0};

}  // namespace

// Replaces the allocation function for the whole program, libraries linked to it included, so it
// has to stand outside the unnamed namespace. The default array and nothrow forms end up here and
// are counted too; the forms for over-aligned types do not.
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so a request for 0 bytes asks
  // for 1.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must hand back to free what came from malloc above; the sized one is there because
// the compiler may call it when it knows the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vrn::platform::http::Answer;
using vrn::platform::http::Request;
using vrn::platform::router::Router;

// The inner routes; "P" stands for the project prefix.
const std::vector<std::pair<std::string, std::string>> kInnerRoutes = {
    {"GET", "/about"},
    {"GET", "/register"},
    {"POST", "/signin"},
    {"POST", "/signout"},
    {"POST", "/register"},
    {"GET", "/explore/"},
    {"GET", "/explore/projects"},
    {"GET", "/explore/users"},
    {"GET", "/explore/groups"},
    {"GET", "/explore/*"},
    {"GET", "/settings"},
    {"PUT", "/settings"},
    {"GET", "/projects/new"},
    {"POST", "/projects/save"},
    {"GET", "/groups/new"},
    {"POST", "/groups/save"},
    {"GET", "/dashboard/tasks/opened"},
    {"GET", "/dashboard/tasks/closed"},
    {"PUT", "/dashboard/tasks/opened"},
    {"PUT", "/dashboard/tasks/closed"},
    {"GET", "/dashboard/tasks/opened/async"},
    {"GET", "/dashboard/tasks/closed/async"},
    {"POST", "/markdown"},
    {"POST", "/sanitize"},
    {"GET", "/users/:profile"},
    {"GET", "/users/:profile/settings"},
    {"PUT", "/users/:profile/settings"},
    {"GET", "P/"},
    {"GET", "P/versions"},
    {"POST", "P/versions"},
    {"GET", "P/settings/project"},
    {"GET", "P/settings/project/async/nav"},
    {"GET", "P/settings/project/async/tab"},
    {"POST", "P/settings/project"},
    {"DELETE", "P/settings/project"},
    {"GET", "P/settings/permission"},
    {"GET", "P/settings/permission/async/nav"},
    {"GET", "P/settings/permission/async/tab"},
    {"PUT", "P/settings/permission/roles"},
    {"DELETE", "P/settings/permission/roles/delete"},
    {"GET", "P/labels"},
    {"POST", "P/labels"},
    {"PUT", "P/labels"},
    {"GET", "P/roles"},
    {"GET", "P/testcases/"},
    {"GET", "P/testcases/new"},
    {"GET", "P/testcases/save"},
    {"GET", "P/testcases/json"},
    {"GET", "P/testcases/print"},
    {"POST", "P/testcases/save"},
    {"GET", "P/testcases/:testcase/"},
    {"PUT", "P/testcases/:testcase/"},
    {"GET", "P/testcases/:testcase/edit"},
    {"GET", "P/testcases/:testcase/history"},
    {"GET", "P/testcases/:testcase/json"},
    {"GET", "P/testcases/:testcase/print"},
    {"POST", "P/testcases/:testcase/duplicate"},
    {"PUT", "P/testcases/:testcase/update"},
    {"PUT", "P/testcases/:testcase/tester"},
    {"DELETE", "P/testcases/:testcase"},
    {"GET", "P/testcases/:testcase/execute"},
    {"POST", "P/testcases/:testcase/execute"},
    {"POST", "P/testcases/:testcase/execute/upload"},
    {"GET", "P/testcases/:testcase/labels"},
    {"POST", "P/testcases/:testcase/labels"},
    {"GET", "P/testsequences/"},
    {"GET", "P/testsequences/new"},
    {"GET", "P/testsequences/save"},
    {"GET", "P/testsequences/json"},
    {"GET", "P/testsequences/info"},
    {"GET", "P/testsequences/print"},
    {"POST", "P/testsequences/save"},
    {"GET", "P/testsequences/:testsequence/"},
    {"PUT", "P/testsequences/:testsequence/"},
    {"GET", "P/testsequences/:testsequence/edit"},
    {"GET", "P/testsequences/:testsequence/history"},
    {"GET", "P/testsequences/:testsequence/json"},
    {"GET", "P/testsequences/:testsequence/print"},
    {"POST", "P/testsequences/:testsequence/duplicate"},
    {"PUT", "P/testsequences/:testsequence/update"},
    {"PUT", "P/testsequences/:testsequence/tester"},
    {"DELETE", "P/testsequences/:testsequence"},
    {"GET", "P/testsequences/:testsequence/execute"},
    {"POST", "P/testsequences/:testsequence/execute"},
    {"PUT", "P/testsequences/:testsequence/execute"},
    {"GET", "P/testsequences/:testsequence/labels"},
    {"POST", "P/testsequences/:testsequence/labels"},
    {"GET", "P/protocols/"},
    {"GET", "P/protocols/print"},
    {"GET", "P/protocols/testcases/print"},
    {"POST", "P/protocols/testcases/:testcase/:protocol/pdf"},
    {"GET", "P/protocols/testcases/:testcase/:protocol"},
    {"GET", "P/protocols/testsequences/print"},
    {"POST", "P/protocols/testsequences/:testsequence/:protocol/pdf"},
    {"GET", "P/protocols/testsequences/:testsequence/:protocol"},
    {"GET", "P/protocols/testcases/:testcase"},
    {"GET", "P/protocols/testsequences/:testsequence"},
    {"GET", "P/protocols/testcases/"},
    {"GET", "P/protocols/testsequences/"},
    {"GET", "P/members/"},
    {"PUT", "P/members/add"},
    {"DELETE", "P/members/remove"},
    {"PATCH", "P/members/update"},
    {"GET", "P/members/members/"},
    {"GET", "P/dashboard/"},
    {"POST", "P/settings/project/export"},
    {"PUT", "P/comment"},
    {"POST", "P/ci"}};

// The inner router is kept beside the outer one so that innerMatch can time it without the outer
// match before it.
struct Site {
  Router outer;  // file routes, then a catch-all into inner
  Router inner;
};

// Builds both routers on the first call and returns the same pair afterwards. The callers fetch it
// before serveWith reads the counter, so building the table never shows in the counts.
const Site& site() {
  static const Site s = [] {
    // The handler does nothing, so what is timed is the routing and not the making of an answer.
    const auto noop = [](Answer&, Request&) {};
    Router inner;
    const auto project = inner.Group("/:container/:project");
    for (const auto& [method, path] : kInnerRoutes) {
      // Only the first character is tested, and the fixed paths all begin with "/". "P/labels"
      // loses its "P" and is registered as "/labels" in the group, that is
      // "/:container/:project/labels".
      if (path.rfind("P", 0) == 0) {
        project.Handle(method, path.substr(1), noop);
      } else {
        inner.Handle(method, path, noop);
      }
    }
    Router r;
    r.Get("/static/*", noop);
    r.Get("/favicon.ico", noop);
    r.Get("/data/projects/*", noop);
    r.Get("/", noop);
    // The catch-all is registered per method, and these five are all that kInnerRoutes uses; a
    // route there with another method would need it added here. The inner router already has its
    // routes at this point.
    for (const char* method : {"GET", "DELETE", "POST", "PUT", "PATCH"}) r.Handle(method, "/*", inner);
    return Site{r, inner};
  }();
  return s;
}

void serveWith(benchmark::State& state, const Router& router, const char* method, const char* target);

// Serves the request through the outer router, as the server does.
void match(benchmark::State& state, const char* method, const char* target) {
  serveWith(state, site().outer, method, target);
}

// Serves the request through the inner router alone: the match itself.
void innerMatch(benchmark::State& state, const char* method, const char* target) {
  serveWith(state, site().inner, method, target);
}

// Runs one request against the router in a loop. Request and answer are made once and reused, so
// their construction is neither timed nor counted.
void serveWith(benchmark::State& state, const Router& router, const char* method, const char* target) {
  Request request(method, target);
  Answer answer;
  router(answer, request);  // warm up: the first call marks the router as serving
  // Read after the warm-up call, so that what only the first call allocates is left out.
  const long before = gAllocations.load();
  for (auto _ : state) {
    // Clears what the last round left in the answer. It runs inside the loop, so its cost is part
    // of each measured match.
    answer.Reset();
    router(answer, request);
    benchmark::DoNotOptimize(answer);
  }
  // The mean per iteration: 2,000 allocations in 1,000 iterations show as 2, and a fixed path
  // should show 0.
  state.counters["allocs/match"] =
      benchmark::Counter(static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations()));
}

// The same target runs through both routers as fixed_inner below; the difference is the cost of
// the outer router.
BENCHMARK_CAPTURE(innerMatch, fixed, "GET", "/explore/projects");
BENCHMARK_CAPTURE(innerMatch, fixed_deep, "GET", "/dashboard/tasks/opened/async");
BENCHMARK_CAPTURE(innerMatch, case_page, "GET", "/alice/webshop/testcases/login-works/");
// Matched by the outer router's own route, without entering the inner one.
BENCHMARK_CAPTURE(match, static_file, "GET", "/favicon.ico");
BENCHMARK_CAPTURE(match, fixed_inner, "GET", "/explore/projects");
BENCHMARK_CAPTURE(match, fixed_deep_inner, "GET", "/dashboard/tasks/opened/async");
BENCHMARK_CAPTURE(match, project_list, "GET", "/alice/webshop/testcases/");
BENCHMARK_CAPTURE(match, case_page, "GET", "/alice/webshop/testcases/login-works/");
// "print" is a fixed segment below testcases but has no "/edit" under it, so the route that fits
// is "P/testcases/:testcase/edit" with "print" as the testcase.
BENCHMARK_CAPTURE(match, backtrack_print_edit, "GET", "/alice/webshop/testcases/print/edit");
BENCHMARK_CAPTURE(match, protocol, "GET", "/alice/webshop/protocols/testsequences/checkout/12");
// "/about" is registered for GET only, and the project routes need at least two segments, so no
// POST route fits.
BENCHMARK_CAPTURE(match, method_not_allowed, "POST", "/about");
// The table has "P/testcases/" only with its closing slash.
BENCHMARK_CAPTURE(match, slash_redirect, "GET", "/alice/webshop/testcases");
BENCHMARK_CAPTURE(match, not_found, "GET", "/alice/webshop/no/such/page");

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
