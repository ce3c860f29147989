// The dashboard and a case protocol page, answered by the real route table
// with the repository's templates, on a real database file holding the
// project Shop: 10,000 test cases (3 versions of 10 steps each, applying to
// 2 SUT versions with 3 variants each), 100 sequences of 10 cases and
// 100,000 case protocols of 10 step protocols each. The project Small has
// the same tests with 10,000 case protocols, to show how the dashboard
// grows with the runs it reads.
//
// Beside the pages: the store's read of the newest runs and the plain SQL
// of the same read of the same kept table on the raw C API, whose ratio is
// what the store's layers cost. The data set is written once on a
// connection of its own; its build time is printed before the benchmarks
// run. Each page's counters give its size, a digest of its bytes and the
// most C++ heap its request held.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/i18n/bundle.h"
#include "platform/testutil/testutil.h"
#include "store/dashboard.h"
#include "shop_data.h"
#include "store/test_database.h"
#include "web/routing/routing.h"

namespace {

// The bytes that operator new holds now and at most since the mark.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void hold(long long n) {
  const long long now = gLive.fetch_add(n, std::memory_order_relaxed) + n;
  long long peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  hold(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using vrn::domain::id::ActorID;
using vrn::domain::id::ProjectID;
using namespace vrn::bench::shop;  // NOLINT: the data set's names

struct World {
  vrn::platform::testutil::TempDir base;
  vrn::store::TestDatabase db;
  vrn::platform::http::Handler routes;

  World() {
    const auto start = std::chrono::steady_clock::now();
    fill(db.Engine().File());
    fmt::print(stderr, "data set written in {:.1f} s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    vrn::platform::testutil::CopyBasePath(base.Path());
    vrn::config::basePath = base.Path().string();
    for (const char* file : {"en-us.all.json", "de-DE.all.json"}) {
      vrn::platform::i18n::Default().LoadTranslationFile(base.Path() / "static" / "i18n" / file);
    }
    routes = vrn::web::routing::InitRouter();
  }
};

World& world() {
  static World w;
  return w;
}

// A visitor's GET of the public project's page.
void page(benchmark::State& state, const std::string& target) {
  std::size_t bytes = 0, digest = 0;
  long long held = 0;  // the most the request held beyond what was held before it
  for (auto _ : state) {
    const long long before = gLive.load(std::memory_order_relaxed);
    gPeak.store(before, std::memory_order_relaxed);
    vrn::platform::http::Request r("GET", target, {{"Host", "vrn.test"}}, "", "127.0.0.1:50000");
    vrn::platform::http::Answer a;
    world().routes(a, r);
    const auto out = a.Finished();
    if (out.status != 200) throw std::runtime_error(fmt::format("{} answered {}", target, out.status));
    bytes = out.body.size();
    digest = std::hash<std::string>{}(out.body);
    held = std::max(held, gPeak.load(std::memory_order_relaxed) - before);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // The answer's fingerprint, to tell whether a change of the work behind
  // the page changed a byte of it (compare runs of one build and data set).
  state.counters["digest"] = static_cast<double>(digest % 1000000007);
  // The C++ heap the request held at its peak, the answer's body included
  // (SQLite's own cache is not counted).
  state.counters["heldMB"] = static_cast<double>(held) / 1e6;
}

void BM_DashboardPage(benchmark::State& state) { page(state, "/alice/Shop/dashboard/"); }
BENCHMARK(BM_DashboardPage)->Unit(benchmark::kMillisecond);

void BM_DashboardPageOf10kRuns(benchmark::State& state) { page(state, "/alice/Small/dashboard/"); }
BENCHMARK(BM_DashboardPageOf10kRuns)->Unit(benchmark::kMillisecond);

void BM_CaseProtocolPage(benchmark::State& state) { page(state, "/alice/Shop/protocols/testcases/case%2004711/7"); }
BENCHMARK(BM_CaseProtocolPage)->Unit(benchmark::kMillisecond);

void BM_NewestRunsStore(benchmark::State& state) {
  const vrn::store::DashboardSQL dashboard(world().db.Engine());
  std::size_t n = 0;
  for (auto _ : state) n = dashboard.NewestCaseRuns(ProjectID(ActorID("alice"), "Shop"), "linux").size();
  state.counters["runs"] = static_cast<double>(n);
}
BENCHMARK(BM_NewestRunsStore)->Unit(benchmark::kMillisecond);

// The same newest runs with the least code there is, on the raw C API: the
// project's kept newest runs of the variant, one range of their key, each
// with what a cell shows.
void BM_NewestRunsPlainSQL(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(world().db.Engine().File().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  auto prepare = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return stmt;
  };
  const char* const project =
      "(SELECT pr.id FROM projects pr JOIN owners o ON o.id = pr.owner_id WHERE o.name = 'alice' AND pr.name = 'Shop')";
  sqlite3_stmt* runs = prepare(
      fmt::format("SELECT r.test_case, r.sut_version, r.protocol_nr, r.result FROM newest_case_runs r "
                  "WHERE r.project_row_id = {} AND r.sut_variant = 'linux' "
                  "ORDER BY r.project_row_id, r.sut_variant, r.test_case, r.sut_version",
                  project)
          .c_str());
  auto text = [](sqlite3_stmt* stmt, int col) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
  };
  std::size_t n = 0;
  for (auto _ : state) {
    n = 0;
    while (sqlite3_step(runs) == SQLITE_ROW) {
      std::string version(text(runs, 1));
      std::string result(text(runs, 3));
      benchmark::DoNotOptimize(sqlite3_column_int64(runs, 0) + sqlite3_column_int(runs, 2));
      benchmark::DoNotOptimize(version);
      benchmark::DoNotOptimize(result);
      ++n;
    }
    sqlite3_reset(runs);
  }
  sqlite3_finalize(runs);
  sqlite3_close(db);
  state.counters["runs"] = static_cast<double>(n);
}
BENCHMARK(BM_NewestRunsPlainSQL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  world();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
