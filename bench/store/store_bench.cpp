// Single-row inserts in one transaction and exact look-ups by key, through
// the mapper and through the raw SQLite C API on the same kind of file
// database, so that the mapper's overhead shows. Rates are items_per_second;
// "queries" is the mapper's statement count per iteration.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"

namespace {

namespace mapper = vrn::platform::mapper;

constexpr int kRows = 10000;

// rowOf fills this struct by position, so the order of the fields matters: moving one would put
// values in the wrong column or stop the build.
struct BenchRow {
  int64_t Id = 0;
  int64_t OwnerID = 0;
  std::string Name;
  std::string Description;
  bool IsPublic = false;
};

// The table description is built once, on the first call, and then shared, so the timed loops pay
// only for the static's initialization check. The look-ups name database columns (owner_id) while
// the description names fields (OwnerID), and kSchema must match both.
const mapper::Table<BenchRow>& benchTable() {
  static const auto t = mapper::Table<BenchRow>("BenchRow")
                            .Column("Id", &BenchRow::Id, mapper::kAutoID)
                            .Column("OwnerID", &BenchRow::OwnerID)
                            .Column("Name", &BenchRow::Name)
                            .Column("Description", &BenchRow::Description)
                            .Column("IsPublic", &BenchRow::IsPublic);
  return t;
}

// Both databases run this schema, so both sides pay for the same index. UNIQUE (owner_id, name)
// makes SQLite keep an index on that pair: each insert has to maintain it, and each look-up by
// owner and name can use it instead of scanning the table. It also rejects a second fill with the
// same rows unless the table is emptied first.
const char* kSchema =
    "CREATE TABLE bench_row (id INTEGER PRIMARY KEY AUTOINCREMENT, owner_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "description TEXT NOT NULL, is_public INTEGER NOT NULL, UNIQUE (owner_id, name))";

std::string nameOf(int i) { return "project " + std::to_string(i); }

// Row 10, for example, belongs to owner 3 (10 % 7), is named "project 10" and is public because 10
// is even. The names differ for every i, so the rows of one fill never collide on the unique pair.
BenchRow rowOf(int i) { return BenchRow{0, i % 7, nameOf(i), "a description of some length", i % 2 == 0}; }

// ---- mapper -----------------------------------------------------------------

struct MapperDB {
  vrn::platform::testutil::TempDir dir;
  // Declared after dir because its initializer asks dir for the path; members are destroyed in
  // reverse order, so the engine also goes before the folder does.
  mapper::Engine engine{dir.Path() / "bench.db"};
  MapperDB() { engine.Exec(kSchema); }
  void fill() {
    mapper::Transaction tx(engine);
    for (int i = 0; i < kRows; ++i) {
      BenchRow r = rowOf(i);
      tx.Insert(benchTable(), r);
    }
    tx.Commit();
  }
};

void BM_MapperInsert(benchmark::State& state) {
  MapperDB db;
  uint64_t queries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration inserts the same owner and name pairs, so rows left from the one before
    // would break the UNIQUE constraint. The clock is paused, which keeps the emptying out of the
    // insert time.
    db.engine.Exec("DELETE FROM bench_row");
    // Read after the DELETE, so that the difference taken after the commit covers the transaction
    // alone.
    const uint64_t before = db.engine.QueryCount();
    state.ResumeTiming();
    mapper::Transaction tx(db.engine);
    for (int i = 0; i < kRows; ++i) {
      BenchRow r = rowOf(i);
      tx.Insert(benchTable(), r);
    }
    tx.Commit();
    queries = db.engine.QueryCount() - before;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["queries"] = static_cast<double>(queries);
}
BENCHMARK(BM_MapperInsert)->Unit(benchmark::kMillisecond);

// The look-ups go through q while the statements are counted on e, so q has to work on e: the
// callers pass either a session opened on the engine or the engine itself. The counter reports the
// last iteration's statements, not a sum.
void mapperLookups(benchmark::State& state, mapper::Querier& q, mapper::Engine& e) {
  uint64_t queries = 0;
  for (auto _ : state) {
    const uint64_t before = e.QueryCount();
    for (int i = 0; i < kRows; ++i) {
      auto r = q.Get(benchTable(), {mapper::Eq("owner_id", i % 7), mapper::Eq("name", nameOf(i))});
      if (!r || r->Name != nameOf(i)) throw std::runtime_error("look-up missed");
      benchmark::DoNotOptimize(r);
    }
    queries = e.QueryCount() - before;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["queries"] = static_cast<double>(queries);
}

void BM_MapperLookupOnSession(benchmark::State& state) {
  MapperDB db;
  db.fill();
  mapper::Session s(db.engine);
  mapperLookups(state, s, db.engine);
}
BENCHMARK(BM_MapperLookupOnSession)->Unit(benchmark::kMillisecond);

void BM_MapperLookupOnEngine(benchmark::State& state) {
  MapperDB db;
  db.fill();
  mapperLookups(state, db.engine, db.engine);
}
BENCHMARK(BM_MapperLookupOnEngine)->Unit(benchmark::kMillisecond);

// ---- raw C API --------------------------------------------------------------

void check(sqlite3* db, int rc) {
  // Three codes count as success because the callers differ: prepare and exec return SQLITE_OK, a
  // finished insert steps to SQLITE_DONE, and a step that yields a row returns SQLITE_ROW.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

struct RawDB {
  vrn::platform::testutil::TempDir dir;
  sqlite3* db = nullptr;
  RawDB() {
    check(db, sqlite3_open_v2((dir.Path() / "bench.db").c_str(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr));
    sqlite3_busy_timeout(db, 5000);
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA foreign_keys = ON");
    exec(kSchema);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, which is
  // why insertAll and BM_RawLookup finalize theirs when they are done.
  ~RawDB() { sqlite3_close(db); }
  void exec(const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }
  void insertAll() {
    sqlite3_stmt* ins = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO bench_row (owner_id, name, description, is_public) VALUES (?, ?, ?, ?)",
                                 -1, &ins, nullptr));
    // One explicit transaction around the loop makes all rows share a single commit; without it
    // each insert would commit by itself. IMMEDIATE takes the write lock here rather than at the
    // first insert.
    exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kRows; ++i) {
      const BenchRow r = rowOf(i);
      sqlite3_bind_int64(ins, 1, r.OwnerID);
      // SQLITE_STATIC tells SQLite not to copy the text, so r must stay alive and unchanged until
      // the step below has run. The next pass binds new pointers before it steps again.
      sqlite3_bind_text(ins, 2, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
      sqlite3_bind_text(ins, 3, r.Description.data(), static_cast<int>(r.Description.size()), SQLITE_STATIC);
      sqlite3_bind_int64(ins, 4, r.IsPublic ? 1 : 0);
      check(db, sqlite3_step(ins));
      benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
      // A statement that has been stepped must be reset before new values can be bound to it; the
      // reset keeps the old bindings, which the next pass overwrites.
      sqlite3_reset(ins);
    }
    exec("COMMIT");
    sqlite3_finalize(ins);
  }
};

void BM_RawInsert(benchmark::State& state) {
  RawDB db;
  for (auto _ : state) {
    state.PauseTiming();
    db.exec("DELETE FROM bench_row");
    state.ResumeTiming();
    db.insertAll();
  }
  // Each iteration counts as kRows items, so 3 iterations report 30,000 rows and the rate compares
  // directly with the mapper's.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond);

void BM_RawLookup(benchmark::State& state) {
  RawDB db;
  db.insertAll();
  sqlite3_stmt* sel = nullptr;
  check(db.db, sqlite3_prepare_v2(db.db,
                                  "SELECT id, owner_id, name, description, is_public FROM bench_row "
                                  "WHERE owner_id = ? AND name = ? LIMIT 1",
                                  -1, &sel, nullptr));
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) {
      const std::string name = nameOf(i);
      sqlite3_bind_int64(sel, 1, i % 7);
      sqlite3_bind_text(sel, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      if (sqlite3_step(sel) != SQLITE_ROW) throw std::runtime_error("look-up missed");
      BenchRow r;
      r.Id = sqlite3_column_int64(sel, 0);
      r.OwnerID = sqlite3_column_int64(sel, 1);
      // The text is copied into the row because SQLite's pointer is valid only until the statement
      // is reset at the end of this pass.
      r.Name.assign(reinterpret_cast<const char*>(sqlite3_column_text(sel, 2)), sqlite3_column_bytes(sel, 2));
      r.Description.assign(reinterpret_cast<const char*>(sqlite3_column_text(sel, 3)), sqlite3_column_bytes(sel, 3));
      r.IsPublic = sqlite3_column_int64(sel, 4) != 0;
      benchmark::DoNotOptimize(r);
      sqlite3_reset(sel);
    }
  }
  sqlite3_finalize(sel);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
