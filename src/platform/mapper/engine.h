#pragma once
// The mapper's handle on one SQLite database file, with a pool of
// connections, and the sessions and transactions taken from it.
//
// Every connection enforces foreign keys and waits up to the busy timeout
// for a lock held by another connection; the database runs in WAL mode, so
// readers go on while one writer commits. A connection serves one thread at
// a time: the engine lends one per statement, a session keeps one for its
// whole life, so transactions and last insert ids of concurrent sessions
// never mix.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mapper/connection.h"
#include "platform/mapper/querier.h"

namespace vrn::platform::mapper {

struct Options {
  int busyTimeoutMs = 5000;
  std::size_t maxIdleConnections = 16;  // more are closed when given back
  // A connection that nobody took from the pool for this long is closed,
  // with its page cache and its prepared statements; the one used last
  // stays open and only lets its page cache go. Looked at twice as often.
  std::chrono::milliseconds idleLifetime{2000};
  // A write-ahead log that a reader held open grows beyond this: the next
  // writer that starts it anew cuts it back to this size. While no
  // connection is in use, a checkpoint empties a log of more than a
  // quarter of it, about what SQLite lets a log grow to between two
  // checkpoints of its own.
  int64_t walLimitBytes = int64_t{16} << 20;
};

class Engine final : public Querier {
 public:
  // Opens (creating when missing) the database file and switches it to WAL
  // mode; a failure throws the database's error.
  explicit Engine(std::filesystem::path file, Options options = {});
  // Closes every connection; the last one writes the log back into the
  // database file and removes it. No session may outlive the engine.
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::filesystem::path& File() const { return file_; }
  // Statements run through this engine, its sessions included: a cheap
  // counter for benchmarks and tests.
  uint64_t QueryCount() const { return counters_.queries.load(std::memory_order_relaxed); }
  // Sorts that the statements made, and the rows they stepped through in
  // full scans (where no index served a read): what tests check of a read
  // that must come in index order from an index.
  uint64_t SortCount() const { return counters_.sorts.load(std::memory_order_relaxed); }
  uint64_t FullScanSteps() const { return counters_.fullScanSteps.load(std::memory_order_relaxed); }
  // Connections open in the pool, not lent to anyone: for tests.
  std::size_t IdleConnections();
  // From now on, seen gets the text of every statement that a connection
  // of this engine runs, its sessions' too, each time it runs, from any
  // thread (one call at a time); an empty function stops it. For tests that
  // look at what the stores ask of the database.
  void WatchStatements(std::function<void(const std::string&)> seen);

 protected:
  void run(detail::FunctionRef<void(detail::Connection&)> fn) override;

 private:
  friend class Session;
  std::unique_ptr<detail::Connection> acquire();
  void release(std::unique_ptr<detail::Connection> c);

  // A connection in the pool, since when it lies there, and whether its
  // page cache went already.
  struct Idle {
    std::unique_ptr<detail::Connection> connection;
    std::chrono::steady_clock::time_point since;
    bool released = false;
  };
  // Until the engine goes: closes the connections idle for too long and
  // empties an overgrown log while the database is not in use.
  void tend();
  std::vector<std::unique_ptr<detail::Connection>> takeExpired();
  void emptyLog();

  std::filesystem::path file_;
  Options options_;
  detail::EngineCounters counters_;
  std::mutex mu_;
  std::vector<Idle> idle_;    // the one given back last at the end
  std::size_t lent_ = 0;      // connections out of the pool
  bool ending_ = false;
  std::condition_variable wake_;
  std::thread tender_;
};

enum class TxKind {
  Read,   // BEGIN: takes the read lock at the first read
  Write,  // BEGIN IMMEDIATE: takes the write lock at once, so that two
          // writers never dead-lock upgrading their read locks
};

// One connection of the engine's pool for the session's life. Begin, Commit
// and Rollback run its transaction; a session that goes with a transaction
// still open rolls it back.
class Session final : public Querier {
 public:
  explicit Session(Engine& engine);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Begin(TxKind kind = TxKind::Write);
  void Commit();
  // Also fine when the database has already ended the transaction itself
  // (as it does after some errors).
  void Rollback();
  bool InTransaction() const { return conn_->InTransaction(); }

  // Statements run on this session so far.
  uint64_t QueryCount() const { return conn_->QueryCount() - startCount_; }

 protected:
  void run(detail::FunctionRef<void(detail::Connection&)> fn) override { fn(*conn_); }

 private:
  friend class Transaction;
  Engine& engine_;
  std::unique_ptr<detail::Connection> conn_;
  uint64_t startCount_;
};

// A transaction on a session of its own: begun on construction, rolled back
// on destruction unless committed, so that leaving the scope by an exception
// undoes it.
class Transaction final : public Querier {
 public:
  explicit Transaction(Engine& engine, TxKind kind = TxKind::Write);
  ~Transaction() override = default;  // the session rolls back what is still open

  void Commit() { session_.Commit(); }
  Session& GetSession() { return session_; }

 protected:
  void run(detail::FunctionRef<void(detail::Connection&)> fn) override;

 private:
  Session session_;
};

}  // namespace vrn::platform::mapper
