/*
 * Checks that a transaction leaves either all its rows or none, and what its caller gets back: the
 * inner result, a combined error, or an abort or failed begin as it is. The failure tests insert
 * owners, throw from the inner work and then count the rows from outside. The last two tests need
 * no database: they check how errors are listed and which row count an update accepts.
 */
#include "store/transactions.h"

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/abort/abort.h"
#include "store/errors.h"
#include "store/test_database.h"

namespace vrn::store {
namespace {

namespace mapper = platform::mapper;

class TransactionsTest : public testing::Test {
 protected:
  int64_t owners() { return db_.Engine().Query("SELECT COUNT(*) AS n FROM owners")[0].Int("n"); }
  static void addOwner(mapper::Querier& q, const std::string& name) {
    q.Exec("INSERT INTO owners (name) VALUES (?)", {name});
  }

  TestDatabase db_;
};

TEST_F(TransactionsTest, CommitsAndReturnsTheInnerResult) {
  const int64_t id = InTransaction(db_.Engine(), [](mapper::Querier& q) {
    return q.Exec("INSERT INTO owners (name) VALUES ('alice')").lastInsertID;
  });
  EXPECT_GT(id, 0);
  EXPECT_EQ(owners(), 1);
}

TEST_F(TransactionsTest, AFailedInnerStepLeavesNoRowsAndReportsTheCombinedText) {
  try {
    InTransaction(db_.Engine(), [](mapper::Querier& q) {
      addOwner(q, "alice");
      addOwner(q, "bob");
      throw Error("no role with the name Boss");
    });
    FAIL() << "no error";
  } catch (const CombinedError& e) {
    EXPECT_STREQ(e.what(), "1 error occurred:\n\t* no role with the name Boss\n\n");
    ASSERT_EQ(e.Errors().size(), 1u);
    EXPECT_THROW(std::rethrow_exception(e.Errors()[0]), Error);  // the inner error keeps its type
  }
  EXPECT_EQ(owners(), 0);

  // A database error inside is combined the same way.
  try {
    InTransaction(db_.Engine(), [](mapper::Querier& q) {
      addOwner(q, "carol");
      // Breaks the unique name, so the first "carol", which was inserted without trouble, has to
      // go as well.
      addOwner(q, "carol");
    });
    FAIL() << "no error";
  } catch (const CombinedError& e) {
    EXPECT_STREQ(e.what(), "1 error occurred:\n\t* UNIQUE constraint failed: owners.name\n\n");
  }
  EXPECT_EQ(owners(), 0);
}

TEST_F(TransactionsTest, AnAbortRollsBackAndGoesOnUnchanged) {
  EXPECT_THROW(InTransaction(db_.Engine(),
                             [](mapper::Querier& q) {
                               addOwner(q, "alice");
                               platform::abort::Throw("programming error");
                             }),
               platform::abort::Abort);
  EXPECT_EQ(owners(), 0);
}

TEST_F(TransactionsTest, ABeginThatFailsComesBackAsItIs) {
  mapper::Session holder(db_.Engine());
  // Stays open to the end of the test, so the write lock is held throughout.
  holder.Begin();
  // A second engine on the same file, which gives up waiting for the lock after 20 ms and so keeps
  // the test short.
  mapper::Engine impatient(db_.Engine().File(), mapper::Options{.busyTimeoutMs = 20});
  bool ran = false;
  try {
    InTransaction(impatient, [&](mapper::Querier&) { ran = true; });
    FAIL() << "began while another writer held the lock";
  } catch (const SQLite::Exception& e) {
    // The database's own exception, not a CombinedError, because the begin happens before the
    // inner work is tried.
    EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
  }
  EXPECT_FALSE(ran);
}

TEST_F(TransactionsTest, TwoThreadsWritingAtOnceBothSucceed) {
  // Each transaction reads before it writes; two writers must wait for each
  // other rather than fail on upgrading their read locks.
  constexpr int kRounds = 50;
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < kRounds; ++i) {
      InTransaction(db_.Engine(), [&](mapper::Querier& q) {
        const int64_t before = q.Query("SELECT COUNT(*) AS n FROM owners")[0].Int("n");
        // A writer that counts 7 owners adds "a7" or "b7". Its own row raises the count, so it
        // does not repeat a name.
        addOwner(q, prefix + std::to_string(before));
      });
    }
  };
  // An exception leaving the thread would end the process, so it is handed over here and read
  // after the join.
  std::exception_ptr failure;
  std::thread a([&] {
    try {
      writer("a");
    } catch (...) {
      failure = std::current_exception();
    }
  });
  writer("b");
  a.join();
  EXPECT_FALSE(failure);
  EXPECT_EQ(owners(), 2 * kRounds);
}

TEST(CombinedError, ListsEveryErrorAndFlattensNestedOnes) {
  const auto inner = std::make_exception_ptr(Error("inner"));
  const auto rollback = std::make_exception_ptr(Error("cannot roll back"));
  EXPECT_STREQ(CombinedError({inner, rollback}).what(),
               "2 errors occurred:\n\t* inner\n\t* cannot roll back\n\n");
  // The nested error must appear as its one entry, not as a text with a heading of its own.
  const auto nested = std::make_exception_ptr(CombinedError({inner}));
  EXPECT_STREQ(CombinedError({nested, rollback}).what(),
               "2 errors occurred:\n\t* inner\n\t* cannot roll back\n\n");
  EXPECT_EQ(FormatErrors({"a", "b", "c"}), "3 errors occurred:\n\t* a\n\t* b\n\t* c\n\n");
}

TEST(CheckSingleRowUpdate, RefusesAnyCountButOne) {
  EXPECT_NO_THROW(CheckSingleRowUpdate(1));
  for (int64_t n : {0, 2}) {
    try {
      CheckSingleRowUpdate(n);
      ADD_FAILURE() << n;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "invalid number of affected rows (" + std::to_string(n) + ") when updating");
    }
  }
}

}  // namespace
}  // namespace vrn::store
