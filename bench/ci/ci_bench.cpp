// A build's report of a SUT version, answered by the real route table on a
// real database file holding the dashboard's data set (shop_data.h): in the
// project Shop every one of the 10,000 cases applies to v1 and v2, and each
// has 5 of its 10 runs on each. The report of v1 reads all of them; Small,
// with one run per case, shows how the answer grows with the runs. Nobody
// is a manager or tester, so a report hands out no task.
//
// Beside the request: the plain SQL of the same answer on the raw C API,
// whose ratio is what the route table, the handler and the store cost.
// Each benchmark's "status" counter is the answer, so that runs before and
// after a change of the reads can be compared on the same database.

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../dashboard/shop_data.h"
#include "config/config.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/i18n/bundle.h"
#include "platform/testutil/testutil.h"
#include "store/test_database.h"
#include "web/routing/routing.h"

namespace {

constexpr char kToken[] = "00112233445566778899aabbccddeeff";

struct World {
  vrn::platform::testutil::TempDir base;
  vrn::store::TestDatabase db;
  vrn::platform::http::Handler routes;

  World() {
    const auto start = std::chrono::steady_clock::now();
    vrn::bench::shop::fill(db.Engine().File());
    {
      SQLite::Database file(db.Engine().File().string(), SQLite::OPEN_READWRITE);
      file.exec(fmt::format("UPDATE projects SET token = '{}'", kToken));
    }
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

void report(benchmark::State& state, const std::string& project, const std::string& version) {
  const std::string body = fmt::format(R"({{"Version":"{}","Token":"{}"}})", version, kToken);
  int status = 0;
  for (auto _ : state) {
    vrn::platform::http::Request r("POST", "/alice/" + project + "/ci",
                                   {{"Host", "vrn.test"}, {"Content-Type", "application/json"}}, body,
                                   "127.0.0.1:50000");
    vrn::platform::http::Answer a;
    world().routes(a, r);
    const auto out = a.Finished();
    if (!out.body.empty()) throw std::runtime_error("a report answered with a body: " + out.body);
    status = out.status;
  }
  state.counters["status"] = status;
}

void BM_ReportOfV1(benchmark::State& state) { report(state, "Shop", "v1"); }
BENCHMARK(BM_ReportOfV1)->Unit(benchmark::kMillisecond);

void BM_ReportOfV2(benchmark::State& state) { report(state, "Shop", "v2"); }
BENCHMARK(BM_ReportOfV2)->Unit(benchmark::kMillisecond);

void BM_ReportOfV1With10kRuns(benchmark::State& state) { report(state, "Small", "v1"); }
BENCHMARK(BM_ReportOfV1With10kRuns)->Unit(benchmark::kMillisecond);

// The same answer with the least code there is, on the raw C API: the names
// of the cases whose newest version lists v1, by name, and the result of
// each case's run for v1 stored last, read from the index made for it; a
// case without one is not run (404), one that did not pass fails (400).
// (One statement that seeks each case's newest run in the same index,
// instead of the grouped read, was found no faster here.)
void BM_ReportOfV1PlainSQL(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(world().db.Engine().File().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  auto prepare = [db](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db));
    }
    return stmt;
  };
  const char* const project =
      "(SELECT pr.id FROM projects pr JOIN owners o ON o.id = pr.owner_id WHERE o.name = 'alice' AND pr.name = 'Shop')";
  sqlite3_stmt* cases = prepare(fmt::format(
      "SELECT c.id, c.name FROM test_cases c WHERE c.project_id = {} AND EXISTS (SELECT 1 FROM "
      "test_case_version_project_variants l WHERE l.sut_version = 'v1' AND l.test_case_version = (SELECT v.id FROM "
      "test_case_versions v WHERE v.test_case_id = c.id ORDER BY v.version_nr DESC LIMIT 1)) ORDER BY c.name",
      project));
  sqlite3_stmt* runs = prepare(
      fmt::format("SELECT p.test_case, p.result FROM test_case_protocols p WHERE p.project_row_id = {} AND "
                  "p.sut_version = 'v1' ORDER BY p.test_case, p.id DESC",
                  project));
  auto text = [](sqlite3_stmt* stmt, int col) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
  };
  int status = 0;
  for (auto _ : state) {
    std::vector<std::pair<int64_t, std::string>> concerned;
    while (sqlite3_step(cases) == SQLITE_ROW) concerned.emplace_back(sqlite3_column_int64(cases, 0), text(cases, 1));
    sqlite3_reset(cases);
    std::vector<std::pair<int64_t, bool>> newest;  // by case row id: whether the run passed
    while (sqlite3_step(runs) == SQLITE_ROW) {
      const int64_t c = sqlite3_column_int64(runs, 0);
      if (!newest.empty() && newest.back().first == c) continue;
      const std::string_view result = text(runs, 1);
      newest.emplace_back(c, result == "Pass" || result == "PartiallySuccessful");
    }
    sqlite3_reset(runs);
    bool run = !concerned.empty(), passed = true;
    for (const auto& [id, name] : concerned) {
      const auto found = std::lower_bound(newest.begin(), newest.end(), std::pair<int64_t, bool>{id, false});
      benchmark::DoNotOptimize(name);
      if (found == newest.end() || found->first != id) run = false;
      else passed = passed && found->second;
    }
    status = !run ? 404 : passed ? 200 : 400;
  }
  sqlite3_finalize(cases);
  sqlite3_finalize(runs);
  sqlite3_close(db);
  state.counters["status"] = status;
}
BENCHMARK(BM_ReportOfV1PlainSQL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  world();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
