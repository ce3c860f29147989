#pragma once
// One SQLite connection of an engine's pool, with its prepared statements
// kept for reuse. A connection is used by one thread at a time.

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vrn::platform::mapper::detail {

// What the statements of an engine's connections did, for tests and
// benchmarks: statements prepared, sorts, and rows stepped through in full
// scans of a table or an index (reads that no index served).
struct EngineCounters {
  std::atomic<uint64_t> queries{0};
  std::atomic<uint64_t> sorts{0};
  std::atomic<uint64_t> fullScanSteps{0};
  // Whoever watches the texts of the statements prepared; called under mu.
  std::atomic<bool> watched{false};
  std::mutex watchMu;
  std::function<void(const std::string&)> watch;
};

class Connection {
 public:
  // Opens read-write (creating the file) with foreign keys enforced, the
  // busy timeout set and the write-ahead log cut back to walLimitBytes
  // whenever it starts anew; counters add up the work of every connection.
  Connection(const std::string& path, int busyTimeoutMs, int64_t walLimitBytes, EngineCounters& counters);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A prepared statement in use; going out of scope resets it and clears its
  // bindings so that it holds no lock and no value.
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };

  class Statement {
   public:
    // entry is the cache's entry, or null for a statement used once.
    Statement(sqlite3_stmt* stmt, Cached* entry, sqlite3* db, EngineCounters& counters);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* Get() const { return stmt_; }
    // Steps once: true with a row, false when done; a failure throws the
    // database's error.
    bool Step();

   private:
    sqlite3_stmt* stmt_;
    Cached* entry_;
    sqlite3* db_;
    EngineCounters* counters_;
  };

  // Each prepared statement counts as one query.
  Statement Prepare(const std::string& sql);
  void Exec(const std::string& sql);  // a statement without parameters or rows

  sqlite3* Handle() const { return db_.getHandle(); }
  int64_t Changes() const { return sqlite3_changes64(Handle()); }
  int64_t LastInsertID() const { return sqlite3_last_insert_rowid(Handle()); }
  bool InTransaction() const { return sqlite3_get_autocommit(Handle()) == 0; }
  uint64_t QueryCount() const { return queries_; }

 private:
  SQLite::Database db_;
  EngineCounters& counters_;
  uint64_t queries_ = 0;
  std::unordered_map<std::string, Cached> cache_;
};

}  // namespace vrn::platform::mapper::detail
