#include "platform/mapper/connection.h"

#include <SQLiteCpp/Exception.h>

namespace vrn::platform::mapper::detail {
namespace {

// Enough for every statement the stores use; one-off statements (schema
// changes) beyond it empty the cache rather than grow it without end.
constexpr std::size_t kMaxCachedStatements = 256;

}  // namespace

Connection::Connection(const std::string& path, int busyTimeoutMs, int64_t walLimitBytes, EngineCounters& counters)
    : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, busyTimeoutMs),
      counters_(counters) {
  // Foreign keys are a per-connection setting and cannot change inside a transaction.
  db_.exec("PRAGMA foreign_keys = ON");
  if (db_.execAndGet("PRAGMA foreign_keys").getInt() != 1)
    throw SQLite::Exception("this SQLite build does not enforce foreign keys");
  // Without a limit, a log that grew while a long read kept the checkpoints
  // from its end would keep its size for good, across restarts too.
  db_.exec("PRAGMA journal_size_limit = " + std::to_string(walLimitBytes));
}

Connection::~Connection() {
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.stmt);
}

Connection::Statement::Statement(sqlite3_stmt* stmt, Cached* entry, sqlite3* db, EngineCounters& counters)
    : stmt_(stmt), entry_(entry), db_(db), counters_(&counters) {}

Connection::Statement::~Statement() {
  // Read and cleared, so that a cached statement counts each use once.
  counters_->sorts.fetch_add(sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_SORT, 1), std::memory_order_relaxed);
  counters_->fullScanSteps.fetch_add(sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1),
                                     std::memory_order_relaxed);
  sqlite3_reset(stmt_);
  if (entry_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_clear_bindings(stmt_);
  entry_->inUse = false;
}

bool Connection::Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SQLite::Exception(db_, rc);
}

Connection::Statement Connection::Prepare(const std::string& sql) {
  ++queries_;
  counters_.queries.fetch_add(1, std::memory_order_relaxed);
  if (counters_.watched.load(std::memory_order_relaxed)) {
    std::lock_guard lock(counters_.watchMu);
    if (counters_.watch) counters_.watch(sql);
  }
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Statement(it->second.stmt, &it->second, Handle(), counters_);
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(Handle(), sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw SQLite::Exception(Handle(), rc);
  }
  if (stmt == nullptr) throw SQLite::Exception("no statement in " + sql);
  // A second statement in the text would be dropped without a word; only
  // white space and comments may follow.
  sqlite3_stmt* more = nullptr;
  rc = sqlite3_prepare_v2(Handle(), tail, -1, &more, nullptr);
  if (rc != SQLITE_OK || more != nullptr) {
    sqlite3_finalize(more);
    sqlite3_finalize(stmt);
    throw SQLite::Exception("one statement at a time: " + sql);
  }
  if (it != cache_.end()) return Statement(stmt, nullptr, Handle(), counters_);  // the cached one is busy
  if (cache_.size() >= kMaxCachedStatements) {
    for (auto c = cache_.begin(); c != cache_.end();) {
      if (c->second.inUse) {
        ++c;
      } else {
        sqlite3_finalize(c->second.stmt);
        c = cache_.erase(c);
      }
    }
  }
  // Entries of an unordered_map keep their address until erased.
  Cached& entry = cache_.emplace(sql, Cached{stmt, true}).first->second;
  return Statement(stmt, &entry, Handle(), counters_);
}

void Connection::Exec(const std::string& sql) {
  Statement s = Prepare(sql);
  while (s.Step()) {
  }
}

}  // namespace vrn::platform::mapper::detail
