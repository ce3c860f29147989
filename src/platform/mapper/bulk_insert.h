#pragma once
// For benchmarks and tests that fill large data sets straight into the
// schema: one prepared statement, run again and again with new values.

#include <cstdint>

#include <SQLiteCpp/SQLiteCpp.h>

namespace vrn::platform::mapper {

class BulkInsert {
 public:
  BulkInsert(SQLite::Database& db, const char* sql) : db_(db), stmt_(db, sql) {}

  // Binds the values to the parameters in order, runs the statement and
  // returns the row id of the inserted row.
  template <class... Values>
  int64_t operator()(const Values&... values) {
    int i = 0;
    (stmt_.bind(++i, values), ...);
    stmt_.exec();
    stmt_.reset();
    return db_.getLastInsertRowid();
  }

 private:
  SQLite::Database& db_;
  SQLite::Statement stmt_;
};

}  // namespace vrn::platform::mapper
