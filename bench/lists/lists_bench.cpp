// The list pages through the real route table, handlers and template files,
// on a real database file: the case list of a project with 10,000 cases
// (3 versions of 10 steps each, 10 protocols of 10 step protocols per case),
// its sequence list of 1,000 sequences, its protocol list and the explore
// list of 1,000 public projects, each asked by a visitor. Beside the case
// list page: the store's read of its rows and the plainest SQL that reads the
// same rows, so that the store's own cost shows. The protocol list is also
// timed one request per repetition, for its 95th percentile.
//
// Beside them, the streamed JSON lists (the case protocols, the case and
// sequence lists) in-process, by their rate in bytes per second of the
// clock (the store reads on a thread of its own): what the handler makes
// before the answer's way out.
//
// Budgets: the case list page at most 50 ms (median), the protocol list
// page at most 50 ms at its 95th percentile.
//
// The data set is written once with plain SQL on a connection of its own;
// its build time is printed before the benchmarks run.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/mapper/bulk_insert.h"
#include "store/test_lists.h"
#include "web/handlertest/handlertest.h"

namespace {

using vrn::domain::id::ActorID;
using vrn::domain::id::ProjectID;

constexpr int kCases = 10000;
constexpr int kVersions = 3;
constexpr int kSteps = 10;
constexpr int kSequences = 1000;
constexpr int kCasesPerSequence = 3;
constexpr int kProjects = 1000;
constexpr int kProtocolsPerCase = 10;

const ProjectID kShop{ActorID("alice"), "Shop"};

using Exec = vrn::platform::mapper::BulkInsert;

void fillShop(SQLite::Database& db, int64_t shop) {
  Exec label(db, "INSERT INTO project_labels (project_id, name, description, color) VALUES (?, ?, 'a label', ?)");
  const int64_t labels[] = {label(shop, "gui", "007bff"), label(shop, "urgent", "ff0000"), label(shop, "db", "518754")};
  Exec testCase(db, "INSERT INTO test_cases (project_id, name) VALUES (?, ?)");
  Exec caseLabel(db, "INSERT INTO test_case_labels (test_case, label) VALUES (?, ?)");
  Exec version(db,
               "INSERT INTO test_case_versions (test_case_id, version_nr, description, duration, message, is_minor, "
               "creation_date) VALUES (?, ?, 'what the case checks', 600000000000, 'edited', 0, "
               "'2026-01-01T10:00:00Z')");
  Exec step(db,
            "INSERT INTO test_steps (test_case_version_id, step_index, action, expected_result) "
            "VALUES (?, ?, 'click the button', 'the dialog opens')");
  Exec protocol(db,
               "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, "
               "project_row_id, tester, sut_version, sut_variant, execution_date, result, comment, "
               "other_needed_time) VALUES (?, ?, ?, 0, ?, 'Alice', 'v1', 'linux', '2026-02-01T09:00:00Z', "
               "'Pass', 'all fine', 60000000000)");
  Exec stepProtocol(db,
                    "INSERT INTO test_case_step_protocols (test_case, case_protocol, needed_time, "
                    "observed_behavior, result, comment, visited) VALUES (?, ?, 30000000000, 'as expected', "
                    "'Pass', '', 1)");
  std::vector<int64_t> cases;
  for (int c = 0; c < kCases; ++c) {
    const int64_t id = testCase(shop, fmt::format("case {:05}", c));
    cases.push_back(id);
    caseLabel(id, labels[c % 3]);
    if (c % 2 == 0) caseLabel(id, labels[(c + 1) % 3]);
    for (int v = 1; v <= kVersions; ++v) {
      const int64_t versionID = version(id, v);
      for (int s = 1; s <= kSteps; ++s) step(versionID, s);
    }
    for (int n = 1; n <= kProtocolsPerCase; ++n) {
      const int64_t protocolID = protocol(n, id, 1 + n % kVersions, shop);
      for (int s = 0; s < kSteps; ++s) stepProtocol(protocolID, n);
    }
  }
  Exec sequence(db, "INSERT INTO test_sequences (project_id, name) VALUES (?, ?)");
  Exec sequenceLabel(db, "INSERT INTO test_sequence_labels (test_sequence, label) VALUES (?, ?)");
  Exec sequenceVersion(db,
                       "INSERT INTO test_sequence_versions (test_sequence_id, version_nr, description, message, "
                       "is_minor, creation_date) VALUES (?, 1, 'a tour', 'made', 0, '2026-01-02T10:00:00Z')");
  Exec included(db,
                "INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) "
                "VALUES (?, ?, ?)");
  for (int s = 0; s < kSequences; ++s) {
    const int64_t id = sequence(shop, fmt::format("sequence {:04}", s));
    sequenceLabel(id, labels[s % 3]);
    const int64_t versionID = sequenceVersion(id);
    for (int i = 0; i < kCasesPerSequence; ++i) included(versionID, cases[(s * kCasesPerSequence + i) % kCases], i);
  }
}

// Public projects of alice, each with the four roles and alice as owner.
void fillProjects(SQLite::Database& db, int64_t alice) {
  Exec project(db,
               "INSERT INTO projects (owner_id, name, description, visibility, creation_date, token) "
               "VALUES (?, ?, 'a project to explore', 1, '2026-01-01T09:00:00Z', 'f00dbabef00dbabef00dbabef00dbabe')");
  Exec role(db, "INSERT INTO project_roles (project_id, name, display_project, execute) VALUES (?, ?, 1, 1)");
  Exec member(db, "INSERT INTO project_membership_user (project_id, user_id, role_id, member_since) "
                  "VALUES (?, ?, ?, '2026-01-01T09:00:00Z')");
  for (int p = 0; p < kProjects; ++p) {
    const int64_t id = project(alice, fmt::format("project {:04}", p));
    const int64_t owner = role(id, "Owner");
    for (const char* name : {"Supervisor", "Manager", "Tester"}) role(id, name);
    member(id, alice, owner);
  }
}

void fill(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("PRAGMA foreign_keys = ON");
  db.exec("PRAGMA cache_size = -262144");
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  db.exec("INSERT INTO owners (name) VALUES ('alice')");
  const int64_t alice = db.getLastInsertRowid();
  Exec(db, "INSERT INTO users (id, name, display_name, is_shown_public) VALUES (?, 'alice', 'Alice', 1)")(alice);
  const int64_t shop = Exec(db, "INSERT INTO projects (owner_id, name, visibility) VALUES (?, 'Shop', 1)")(alice);
  fillShop(db, shop);
  fillProjects(db, alice);
  tx.commit();
}

vrn::web::handlertest::Site& site() {
  static vrn::web::handlertest::Site s;
  static const bool filled = [] {
    const auto start = std::chrono::steady_clock::now();
    fill(s.Database().Engine().File());
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print(stderr, "{} cases, {} case protocols, {} sequences and {} projects written in {:.1f} s\n", kCases,
               kCases * kProtocolsPerCase, kSequences, kProjects + 1, took);
    return true;
  }();
  (void)filled;
  return s;
}

// A visitor's GET of the target, answered by serve as its status and the
// size of its body; a failure ends the benchmark. The size of the last
// answer, which is also the counter "bytes".
template <class Serve>
std::size_t ask(benchmark::State& state, const std::string& target, Serve serve) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto [status, size] = serve(target);
    if (status != 200) {
      state.SkipWithError(fmt::format("{} answered {}", target, status).c_str());
      return 0;
    }
    bytes = size;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  return bytes;
}

void page(benchmark::State& state, const std::string& target) {
  ask(state, target, [](const std::string& t) {
    const auto out = site().Serve("GET", t);
    return std::pair{out.answer.status, out.answer.body.size()};
  });
}

// A streamed JSON list, spooled as the server spools it; the rate is the
// whole answer's bytes per second of the clock.
void streamed(benchmark::State& state, const std::string& target) {
  const std::size_t bytes = ask(state, target, [](const std::string& t) {
    const auto out = site().ServeStreamed("GET", t);
    return std::pair{out.head.status, out.body.size()};
  });
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_CaseProtocolsJSON(benchmark::State& state) { streamed(state, "/alice/Shop/protocols/testcases/"); }
BENCHMARK(BM_CaseProtocolsJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaseListJSON(benchmark::State& state) { streamed(state, "/alice/Shop/testcases/json"); }
BENCHMARK(BM_CaseListJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequenceListJSON(benchmark::State& state) { streamed(state, "/alice/Shop/testsequences/json"); }
BENCHMARK(BM_SequenceListJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaseListPage(benchmark::State& state) { page(state, "/alice/Shop/testcases/"); }
BENCHMARK(BM_CaseListPage)->Unit(benchmark::kMillisecond);

void BM_CaseListPageFiltered(benchmark::State& state) { page(state, "/alice/Shop/testcases/?filter=%5B%22urgent%22%5D"); }
BENCHMARK(BM_CaseListPageFiltered)->Unit(benchmark::kMillisecond);

void BM_SequenceListPage(benchmark::State& state) { page(state, "/alice/Shop/testsequences/"); }
BENCHMARK(BM_SequenceListPage)->Unit(benchmark::kMillisecond);

void BM_ProtocolListPage(benchmark::State& state) { page(state, "/alice/Shop/protocols/"); }
BENCHMARK(BM_ProtocolListPage)->Unit(benchmark::kMillisecond);

// One request per repetition: the spread of single answers, not a mean.
double percentile95(const std::vector<double>& times) {
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return 0;
  return sorted[(sorted.size() * 95 + 99) / 100 - 1];  // the smallest time that 95% of the answers do not exceed
}
BENCHMARK(BM_ProtocolListPage)
    ->Name("BM_ProtocolListPageSingle")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(200)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

void BM_ExploreProjectsPage(benchmark::State& state) { page(state, "/explore/projects"); }
BENCHMARK(BM_ExploreProjectsPage)->Unit(benchmark::kMillisecond);

void BM_CaseRowsStore(benchmark::State& state) {
  const vrn::store::TestListsSQL lists(site().Database().Engine());
  std::size_t rows = 0;
  for (auto _ : state) rows = lists.CaseRows(kShop).size();
  state.counters["cases"] = static_cast<double>(rows);
}
BENCHMARK(BM_CaseRowsStore)->Unit(benchmark::kMillisecond);

// The same rows (each case's newest version, and its labels) read by the
// plainest SQL, into plain strings.
void BM_CaseRowsPlainSQL(benchmark::State& state) {
  SQLite::Database db(site().Database().Engine().File().string(), SQLite::OPEN_READONLY);
  SQLite::Statement cases(db,
                          "SELECT t.id, t.name, v.version_nr, v.message, v.is_minor, v.creation_date "
                          "FROM test_cases t JOIN test_case_versions v ON v.id = (SELECT id FROM test_case_versions "
                          "WHERE test_case_id = t.id ORDER BY version_nr DESC LIMIT 1) "
                          "WHERE t.project_id = 1 ORDER BY t.name, t.id");
  SQLite::Statement labels(db,
                           "SELECT l.test_case, p.name, p.description, p.color FROM test_case_labels l "
                           "JOIN project_labels p ON p.id = l.label "
                           "WHERE l.test_case IN (SELECT id FROM test_cases WHERE project_id = 1) "
                           "ORDER BY l.test_case, p.name, p.id");
  struct Row {
    int64_t id;
    std::string name, message, created;
    int version;
    bool minor;
  };
  std::size_t rows = 0;
  for (auto _ : state) {
    std::vector<Row> read;
    while (cases.executeStep()) {
      read.push_back({cases.getColumn(0).getInt64(), cases.getColumn(1).getString(), cases.getColumn(3).getString(),
                      cases.getColumn(5).getString(), cases.getColumn(2).getInt(), cases.getColumn(4).getInt() != 0});
    }
    cases.reset();
    std::vector<std::string> names;
    while (labels.executeStep()) names.push_back(labels.getColumn(1).getString() + labels.getColumn(3).getString());
    labels.reset();
    benchmark::DoNotOptimize(names);
    rows = read.size();
  }
  state.counters["cases"] = static_cast<double>(rows);
}
BENCHMARK(BM_CaseRowsPlainSQL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
