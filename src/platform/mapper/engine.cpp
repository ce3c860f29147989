#include "platform/mapper/engine.h"

#include <SQLiteCpp/Exception.h>

#include "platform/mapper/error.h"

namespace vrn::platform::mapper {

namespace {

// SQLite counts the memory it holds under one lock of the process, taken
// on every allocation of every connection: with requests on many threads
// that lock, not the reads, sets the pace. Nothing here reads the counts.
// The setting must come before SQLite starts; where something else started
// it already, the call fails and the counting stays.
void stopMemoryCounting() {
  static const bool once = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)once;
}

}  // namespace

Engine::Engine(std::filesystem::path file, Options options) : file_(std::move(file)), options_(options) {
  stopMemoryCounting();
  auto c = acquire();
  // WAL is a property of the file and stays once set.
  c->Exec("PRAGMA journal_mode = WAL");
  release(std::move(c));
  tender_ = std::thread([this] { tend(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  wake_.notify_all();
  tender_.join();
  idle_.clear();
}

std::size_t Engine::IdleConnections() {
  std::lock_guard lock(mu_);
  return idle_.size();
}

std::unique_ptr<detail::Connection> Engine::acquire() {
  {
    std::lock_guard lock(mu_);
    ++lent_;
    if (!idle_.empty()) {
      auto c = std::move(idle_.back().connection);
      idle_.pop_back();
      return c;
    }
  }
  try {
    return std::make_unique<detail::Connection>(file_.string(), options_.busyTimeoutMs, options_.walLimitBytes,
                                                counters_);
  } catch (...) {
    std::lock_guard lock(mu_);
    --lent_;
    throw;
  }
}

void Engine::release(std::unique_ptr<detail::Connection> c) {
  // Closed outside the lock; and a connection that is still inside a
  // transaction would hand it to the next borrower: it is closed instead.
  std::unique_ptr<detail::Connection> closed;
  std::lock_guard lock(mu_);
  --lent_;
  if (c->InTransaction() || idle_.size() >= options_.maxIdleConnections) {
    closed = std::move(c);
    return;
  }
  idle_.push_back({std::move(c), std::chrono::steady_clock::now(), false});
}

void Engine::tend() {
  const auto tick = std::max(std::chrono::milliseconds(1), options_.idleLifetime / 2);
  std::unique_lock lock(mu_);
  while (!wake_.wait_for(lock, tick, [this] { return ending_; })) {
    lock.unlock();
    // Closing a connection frees its memory: not under the lock.
    takeExpired().clear();
    emptyLog();
    lock.lock();
  }
}

std::vector<std::unique_ptr<detail::Connection>> Engine::takeExpired() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<detail::Connection>> expired;
  std::lock_guard lock(mu_);
  if (idle_.empty()) return expired;
  // The one given back last stays, so that the next request finds its
  // schema read and its statements prepared; its cached pages would be
  // read again after any write of another connection anyway.
  Idle& kept = idle_.back();
  if (!kept.released && now - kept.since >= options_.idleLifetime) {
    sqlite3_db_release_memory(kept.connection->Handle());
    kept.released = true;
  }
  // Older ones lie further down, in the order they were given back.
  std::size_t old = 0;
  while (old + 1 < idle_.size() && now - idle_[old].since >= options_.idleLifetime) ++old;
  for (std::size_t i = 0; i < old; ++i) expired.push_back(std::move(idle_[i].connection));
  idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(old));
  return expired;
}

void Engine::emptyLog() {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_.string() + "-wal", ec);
  if (ec || static_cast<int64_t>(size) <= options_.walLimitBytes / 4) return;
  Idle taken;
  {
    std::lock_guard lock(mu_);
    // While a statement runs, a writer may hold the lock that this
    // checkpoint takes, or a reader the log's end; then the next writer
    // that starts the log anew cuts it back instead.
    if (lent_ > 0 || idle_.empty()) return;
    taken = std::move(idle_.back());
    idle_.pop_back();
    ++lent_;
  }
  sqlite3* db = taken.connection->Handle();
  // Without waiting: another process may hold the database meanwhile.
  sqlite3_busy_timeout(db, 0);
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db, options_.busyTimeoutMs);
  std::lock_guard lock(mu_);
  --lent_;
  idle_.push_back(std::move(taken));
}

void Engine::WatchStatements(std::function<void(const std::string&)> seen) {
  std::lock_guard lock(counters_.watchMu);
  counters_.watched.store(static_cast<bool>(seen), std::memory_order_relaxed);
  counters_.watch = std::move(seen);
}

void Engine::run(detail::FunctionRef<void(detail::Connection&)> fn) {
  auto c = acquire();
  try {
    fn(*c);
  } catch (...) {
    if (c->InTransaction()) sqlite3_exec(c->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    release(std::move(c));
    throw;
  }
  release(std::move(c));
}

Session::Session(Engine& engine) : engine_(engine), conn_(engine.acquire()), startCount_(conn_->QueryCount()) {}

Session::~Session() {
  if (conn_->InTransaction()) sqlite3_exec(conn_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  engine_.release(std::move(conn_));
}

void Session::Begin(TxKind kind) {
  if (InTransaction()) throw Error("a transaction is already open on this session");
  conn_->Exec(kind == TxKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

void Session::Commit() {
  if (!InTransaction()) throw Error("no transaction to commit");
  conn_->Exec("COMMIT");
}

void Session::Rollback() {
  if (InTransaction()) conn_->Exec("ROLLBACK");
}

Transaction::Transaction(Engine& engine, TxKind kind) : session_(engine) { session_.Begin(kind); }

void Transaction::run(detail::FunctionRef<void(detail::Connection&)> fn) { session_.run(fn); }

}  // namespace vrn::platform::mapper
