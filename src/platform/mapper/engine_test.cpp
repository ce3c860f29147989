#include "platform/mapper/engine.h"

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::platform::mapper {
namespace {

struct Counter {
  int64_t Id = 0;
  std::string Name;
  int64_t Total = 0;
};

const Table<Counter>& counterTable() {
  static const auto t = Table<Counter>("Counter")
                            .Column("Id", &Counter::Id, kAutoID)
                            .Column("Name", &Counter::Name)
                            .Column("Total", &Counter::Total);
  return t;
}

class EngineTest : public testing::Test {
 protected:
  EngineTest() : engine_(dir_.Path() / "test.db") { engine_.Sync(counterTable()); }

  int64_t count() { return engine_.Count(counterTable()); }

  testutil::TempDir dir_;
  Engine engine_;
};

TEST_F(EngineTest, OpensInWALModeWithForeignKeysOnEveryConnection) {
  EXPECT_EQ(engine_.Query("PRAGMA journal_mode")[0].Text("journal_mode"), "wal");
  // A second and third connection are taken while the first is held.
  Session a(engine_);
  Session b(engine_);
  for (Querier* q : std::initializer_list<Querier*>{&a, &b, &engine_}) {
    EXPECT_EQ(q->Query("PRAGMA foreign_keys")[0].Int("foreign_keys"), 1);
    EXPECT_EQ(q->Query("PRAGMA busy_timeout")[0].Int("timeout"), 5000);
  }
}

TEST_F(EngineTest, CreatesAMissingFile) {
  const auto file = dir_.Path() / "fresh.db";
  Engine e(file);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(EngineTest, CommitKeepsAndRollbackUndoes) {
  {
    Transaction tx(engine_);
    Counter c{0, "kept", 1};
    tx.Insert(counterTable(), c);
    tx.Commit();
  }
  try {
    Transaction tx(engine_);
    Counter c{0, "undone", 1};
    tx.Insert(counterTable(), c);
    throw std::runtime_error("inner failure");
  } catch (const std::runtime_error&) {
  }
  {
    Session s(engine_);
    s.Begin();
    Counter c{0, "rolled back", 1};
    s.Insert(counterTable(), c);
    EXPECT_TRUE(s.InTransaction());
    s.Rollback();
    EXPECT_FALSE(s.InTransaction());
    s.Rollback();  // nothing open: no error
  }
  const auto rows = engine_.Find(counterTable());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "kept");
}

TEST_F(EngineTest, ASessionLeftOpenRollsBackAndItsConnectionIsClean) {
  {
    Session s(engine_);
    s.Begin();
    Counter c{0, "left open", 1};
    s.Insert(counterTable(), c);
  }
  EXPECT_EQ(count(), 0);
  // The pooled connection comes back outside any transaction.
  Session next(engine_);
  EXPECT_FALSE(next.InTransaction());
  next.Begin();
  next.Commit();
}

TEST_F(EngineTest, TransactionsAreUsedInOrder) {
  Session s(engine_);
  EXPECT_THROW(s.Commit(), Error);
  s.Begin(TxKind::Read);
  EXPECT_THROW(s.Begin(), Error);
  s.Commit();
}

TEST_F(EngineTest, AWriteTransactionTakesTheWriteLockAtBegin) {
  Session holder(engine_);
  holder.Begin(TxKind::Write);
  Engine impatient(engine_.File(), Options{.busyTimeoutMs = 50});
  Session other(impatient);
  try {
    other.Begin(TxKind::Write);
    FAIL() << "a second writer began while the first held its lock";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
  }
  // Readers go on beside the writer.
  Session reader(impatient);
  reader.Begin(TxKind::Read);
  EXPECT_EQ(reader.Count(counterTable()), 0);
  reader.Commit();
  holder.Commit();
}

TEST_F(EngineTest, ConcurrentWritersAllSucceedWithTheirOwnIds) {
  // Read-then-write transactions from several threads: each must wait for
  // the lock rather than fail, and each insert id must be its own.
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  Counter shared{0, "shared", 0};
  engine_.Insert(counterTable(), shared);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        try {
          Transaction tx(engine_);
          Counter c = *tx.Get(counterTable(), {Eq("id", shared.Id)});
          c.Total += 1;
          tx.UpdateByID(counterTable(), c, OnlyColumns({"total"}));
          Counter mine{0, "t" + std::to_string(t) + "r" + std::to_string(r), t};
          tx.Insert(counterTable(), mine);
          const auto back = tx.Get(counterTable(), {Eq("id", mine.Id)});
          if (!back || back->Name != mine.Name) failures++;
          tx.Commit();
        } catch (const std::exception&) {
          failures++;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(engine_.Get(counterTable(), {Eq("id", shared.Id)})->Total, kThreads * kRounds);
  EXPECT_EQ(count(), 1 + kThreads * kRounds);
}

TEST_F(EngineTest, CountsQueriesPerSessionAndPerEngine) {
  const uint64_t before = engine_.QueryCount();
  Session s(engine_);
  s.Begin();
  Counter c{0, "x", 1};
  s.Insert(counterTable(), c);
  s.Get(counterTable(), {Eq("id", c.Id)});
  s.Commit();
  EXPECT_EQ(s.QueryCount(), 4u);  // BEGIN, INSERT, SELECT, COMMIT
  engine_.Count(counterTable());
  EXPECT_EQ(engine_.QueryCount() - before, 5u);
}

// Prepared anew or taken from a connection's cache, on the engine or in a
// session on another thread: each statement is seen as it runs, until the
// watch ends.
TEST_F(EngineTest, AWatchSeesEveryStatementRun) {
  std::vector<std::string> seen;
  engine_.WatchStatements([&](const std::string& sql) { seen.push_back(sql); });
  engine_.Count(counterTable());
  engine_.Count(counterTable());
  std::thread([&] {
    Transaction tx(engine_);
    tx.Exec("DELETE FROM counter WHERE total = ?", {1});
    tx.Commit();
  }).join();
  engine_.WatchStatements({});
  engine_.Count(counterTable());
  EXPECT_EQ(seen, (std::vector<std::string>{"SELECT COUNT(*) FROM \"counter\"", "SELECT COUNT(*) FROM \"counter\"",
                                            "BEGIN IMMEDIATE", "DELETE FROM counter WHERE total = ?", "COMMIT"}));
}

// Polls until the condition holds or 10 s have passed; whether it held.
template <typename F>
bool eventually(F holds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(EngineTest, ConnectionsLeftIdleCloseAllButTheOneUsedLast) {
  Engine e(engine_.File(), Options{.idleLifetime = std::chrono::milliseconds(100)});
  {
    std::vector<std::unique_ptr<Session>> held;
    for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<Session>(e));
  }
  EXPECT_EQ(e.IdleConnections(), 6u);
  EXPECT_TRUE(eventually([&] { return e.IdleConnections() == 1; })) << e.IdleConnections() << " left";
  // The one kept, its page cache let go, still reads and writes.
  Counter c{0, "after", 1};
  e.Insert(counterTable(), c);
  EXPECT_EQ(e.Count(counterTable()), 1);
  // A connection in use is never closed under its session.
  Session busy(e);
  busy.Begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(busy.Count(counterTable()), 1);
  busy.Commit();
}

// The write-ahead log of a database that a reader held open while writers
// went on, once the reader has ended: cut back to the limit by the next
// writes, or emptied while nobody uses the database.
TEST_F(EngineTest, ALogThatAReaderHeldOpenShrinksOnceTheReaderEnds) {
  constexpr int64_t kLimit = int64_t{256} << 10;
  const auto wal = std::filesystem::path(engine_.File().string() + "-wal");
  struct Case {
    std::string name;
    std::chrono::milliseconds idleLifetime;
    int writesAfter;
    std::uintmax_t most;
  };
  for (const auto& c : std::vector<Case>{
           // Checkpoints wait for an idle moment far away: the writers alone cut it back.
           {"writers go on", std::chrono::hours(1), 3, static_cast<std::uintmax_t>(kLimit)},
           {"all is quiet", std::chrono::milliseconds(100), 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    Engine e(engine_.File(), Options{.idleLifetime = c.idleLifetime, .walLimitBytes = kLimit});
    const std::string text(100 << 10, 'x');
    {
      Session reader(e);
      reader.Begin(TxKind::Read);
      reader.Count(counterTable());
      // About 8 MB of log, past the checkpoint that each commit starts
      // from 1,000 pages on, none of which may go while the reader reads.
      for (int i = 0; i < 80; ++i) {
        Counter row{0, text, i};
        e.Insert(counterTable(), row);
      }
      EXPECT_GT(std::filesystem::file_size(wal), std::uintmax_t{6} << 20);
      reader.Commit();
    }
    for (int i = 0; i < c.writesAfter; ++i) {
      Counter row{0, "after", i};
      e.Insert(counterTable(), row);
    }
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(wal) <= c.most; }))
        << std::filesystem::file_size(wal) << " bytes";
  }
}

}  // namespace
}  // namespace vrn::platform::mapper
