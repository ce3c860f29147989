// The case and protocol stores on a real database file holding one project
// with 10,000 test cases (3 versions of 10 steps each) and 100,000 case
// protocols (10 step protocols each): adding a new version to a case,
// reading one case, listing every case, listing the protocols of one case
// and of the whole project (whole, and streamed newest first a page at a
// time), the whole read beside the plain SQL that it runs.
// "queries" is the number of statements per iteration; a read's figure must
// not grow with the number of cases or protocols it assembles.
//
// The data set is written once, in one transaction with prepared
// statements on a connection of its own, and its build time is printed
// before the benchmarks run.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "domain/test/test.h"
#include "platform/mapper/bulk_insert.h"
#include "platform/mapper/engine.h"
#include "store/cases.h"
#include "store/protocols.h"
#include "store/test_database.h"
#include "../fixture/protocols.h"

namespace {

namespace mapper = vrn::platform::mapper;
using vrn::domain::id::ActorID;
using vrn::domain::id::ProjectID;
using vrn::domain::id::TestID;
using vrn::store::CasesSQL;
using vrn::store::ProtocolsSQL;

using vrn::bench::caseName;
using vrn::bench::kCases;
using vrn::bench::kProject;
using vrn::bench::kProtocolsPerCase;
using vrn::bench::kSteps;
using vrn::bench::kVersions;

void fill(const std::filesystem::path& file) { vrn::bench::FillProtocolProject(file); }

// The database with the whole data set, made once and removed at exit.
vrn::store::TestDatabase& database() {
  static vrn::store::TestDatabase db;
  static const bool filled = [] {
    const auto start = std::chrono::steady_clock::now();
    fill(db.Engine().File());
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print(stderr, "data set of {} cases and {} case protocols written in {:.1f} s\n", kCases,
               kCases * kProtocolsPerCase, took);
    return true;
  }();
  (void)filled;
  return db;
}

mapper::Engine& engine() { return database().Engine(); }

// Runs fn as the timed part of each iteration and reports its statement count.
template <class F>
void measure(benchmark::State& state, F fn) {
  uint64_t queries = 0;
  for (auto _ : state) {
    const uint64_t before = engine().QueryCount();
    fn();
    queries = engine().QueryCount() - before;
  }
  state.counters["queries"] = static_cast<double>(queries);
}

void BM_AddVersionToACase(benchmark::State& state) {
  CasesSQL cases(engine());
  int next = 0;
  uint64_t queries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The stored versions only count: an Add never reads or writes them.
    vrn::domain::test::Case c;
    c.Name = caseName(next++ % kCases);
    c.Project = kProject;
    const int stored = kVersions + (next - 1) / kCases;
    c.TestCaseVersions.resize(static_cast<std::size_t>(stored + 1));
    auto& fresh = c.TestCaseVersions.front();
    fresh.VersionNr = stored + 1;
    fresh.Message = "another change";
    fresh.Description = "what it tests now";
    for (int s = 1; s <= kSteps; ++s) fresh.Steps.push_back({"click it", "it opens", s});
    fresh.Preconditions = {{0, 0, "logged in"}, {0, 0, "cart empty"}};
    fresh.Versions["v1"] = {"v1", {{"linux"}, {"mac"}}};
    c.Labels = {{"label 0", "", ""}};
    const uint64_t before = engine().QueryCount();
    state.ResumeTiming();
    cases.Add(c);
    queries = engine().QueryCount() - before;
  }
  state.counters["queries"] = static_cast<double>(queries);
}
BENCHMARK(BM_AddVersionToACase)->Unit(benchmark::kMillisecond);

void BM_GetOneCase(benchmark::State& state) {
  CasesSQL cases(engine());
  int next = 0;
  measure(state, [&] { benchmark::DoNotOptimize(cases.Get(TestID(kProject, caseName(next++ % kCases), true))); });
}
BENCHMARK(BM_GetOneCase)->Unit(benchmark::kMillisecond);

void BM_ListAllCases(benchmark::State& state) {
  CasesSQL cases(engine());
  std::size_t listed = 0;
  measure(state, [&] { listed = cases.List(kProject).size(); });
  state.counters["cases"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListAllCases)->Unit(benchmark::kMillisecond);

void BM_ListProtocolsOfOneCase(benchmark::State& state) {
  ProtocolsSQL protocols(engine());
  int next = 0;
  std::size_t listed = 0;
  measure(state, [&] {
    listed = protocols.GetCaseExecutionProtocols(TestID(kProject, caseName(next++ % kCases), true)).size();
  });
  state.counters["protocols"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListProtocolsOfOneCase)->Unit(benchmark::kMillisecond);

void BM_ListProtocolsOfTheProject(benchmark::State& state) {
  ProtocolsSQL protocols(engine());
  std::size_t listed = 0;
  measure(state, [&] { listed = protocols.GetCaseExecutionProtocolsForProject(kProject).size(); });
  state.counters["protocols"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListProtocolsOfTheProject)->Unit(benchmark::kMillisecond);

// The same protocols newest first, in batches of 256, as the JSON list
// reads them once it is under way.
void BM_StreamProtocolsOfTheProject(benchmark::State& state) {
  ProtocolsSQL protocols(engine());
  std::size_t listed = 0;
  measure(state, [&] {
    listed = 0;
    const auto batches = protocols.CaseExecutionProtocolBatchesForProject(kProject);
    while (batches->Next(256, [&](auto& p) {
      benchmark::DoNotOptimize(p);
      ++listed;
    })) {
    }
  });
  state.counters["protocols"] = static_cast<double>(listed);
}
BENCHMARK(BM_StreamProtocolsOfTheProject)->Unit(benchmark::kMillisecond);

// The floor for the read above: the statements that the store runs for it,
// stepped on a connection of their own with every column of every row read,
// and nothing built from them.
void BM_ListProtocolsOfTheProjectPlainSQL(benchmark::State& state) {
  SQLite::Database db(engine().File().string(), SQLite::OPEN_READONLY);
  const int64_t project = db.execAndGet("SELECT id FROM projects WHERE name = 'Shop'").getInt64();
  constexpr const char* kStatements[] = {
      "SELECT t.id AS test_row_id, t.name AS test_name, pr.name AS project_name, o.name AS owner_name "
      "FROM test_cases t JOIN projects pr ON pr.id = t.project_id JOIN owners o ON o.id = pr.owner_id "
      "WHERE t.id IN (SELECT p.test_case FROM test_case_protocols p WHERE p.project_row_id = ?)",
      "SELECT p.* FROM test_case_protocols p WHERE p.project_row_id = ? ORDER BY p.id",
      "SELECT s.* FROM test_case_step_protocols s JOIN test_case_protocols p ON p.id = s.test_case "
      "WHERE p.project_row_id = ? ORDER BY p.id, s.id",
      "SELECT r.protocol_id, r.precondition_result, c.id AS precondition_id, c.test_version, c.content "
      "FROM test_case_protocols_precondition_results r JOIN test_case_protocols p ON p.id = r.protocol_id "
      "LEFT JOIN test_case_preconditions c ON c.id = r.precondition_id WHERE p.project_row_id = ? "
      "ORDER BY p.id, r.id",
  };
  std::size_t rows = 0;
  for (auto _ : state) {
    db.exec("BEGIN");
    rows = 0;
    int64_t sum = 0;
    for (const char* sql : kStatements) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db.getHandle(), sql, -1, &s, nullptr) != SQLITE_OK) throw SQLite::Exception(db.getHandle());
      sqlite3_bind_int64(s, 1, project);
      const int columns = sqlite3_column_count(s);
      while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
          if (sqlite3_column_type(s, i) == SQLITE_INTEGER) {
            sum += sqlite3_column_int64(s, i);
          } else {
            const unsigned char* text = sqlite3_column_text(s, i);
            sum += sqlite3_column_bytes(s, i) + (text != nullptr);
          }
        }
      }
      sqlite3_finalize(s);
    }
    db.exec("COMMIT");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListProtocolsOfTheProjectPlainSQL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  database();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
