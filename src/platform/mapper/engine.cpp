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
}

Engine::~Engine() = default;

std::unique_ptr<detail::Connection> Engine::acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
  }
  return std::make_unique<detail::Connection>(file_.string(), options_.busyTimeoutMs, counters_);
}

void Engine::release(std::unique_ptr<detail::Connection> c) {
  // A connection that is still inside a transaction would hand it to the
  // next borrower; close it instead.
  if (c->InTransaction()) return;
  std::lock_guard lock(mu_);
  if (idle_.size() < options_.maxIdleConnections) idle_.push_back(std::move(c));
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
