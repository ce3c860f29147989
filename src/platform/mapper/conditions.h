#pragma once
// Conditions, orders and column choices of the mapper's statements. Column
// names are checked against the table before they reach SQL text; values are
// always bound.

#include <string>
#include <vector>

#include "platform/mapper/value.h"

namespace vrn::platform::mapper {

// column = value, or column IN (values). Matching is exact: the empty text
// and 0 match only rows that hold them. An IN over no values matches nothing,
// and a read with one asks the database nothing.
struct Cond {
  std::string column;
  std::vector<Value> values;
  bool in = false;
};
inline Cond Eq(std::string column, Value v) { return Cond{std::move(column), {std::move(v)}, false}; }
inline Cond In(std::string column, std::vector<Value> values) { return Cond{std::move(column), std::move(values), true}; }
using Where = std::vector<Cond>;  // all must hold

struct Order {
  std::string column;
  bool descending = false;
};
inline Order Asc(std::string column) { return Order{std::move(column), false}; }
inline Order Desc(std::string column) { return Order{std::move(column), true}; }
using OrderBy = std::vector<Order>;

// Which columns an update writes. The auto id, the creation stamp and the
// deletion stamp are never written; the update stamp always is.
struct Set {
  enum class Mode { All, NonZero, Only };
  Mode mode = Mode::All;
  // NonZero: columns written even when zero (such as truth values);
  // Only: the columns written.
  std::vector<std::string> columns;
};
inline Set AllColumns() { return Set{Set::Mode::All, {}}; }
// Texts that are not empty, numbers that are not 0, times that are set, and
// the named columns whatever they hold. Truth values take part only when named.
inline Set NonZeroColumns(std::vector<std::string> also = {}) { return Set{Set::Mode::NonZero, std::move(also)}; }
inline Set OnlyColumns(std::vector<std::string> columns) { return Set{Set::Mode::Only, std::move(columns)}; }

// The result of a plain statement.
struct ExecResult {
  int64_t changes = 0;       // rows inserted, updated or deleted
  int64_t lastInsertID = 0;  // the row id of the connection's latest insert
};

}  // namespace vrn::platform::mapper
