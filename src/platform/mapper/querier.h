#pragma once
// The common interface of the engine, a session and a transaction: every row
// function takes a Querier&, so the same function runs inside a store's
// transaction or directly on the engine.
//
//   mapper::Session s(engine);
//   s.Begin();                                            // BEGIN IMMEDIATE
//   s.Insert(projectsTable(), row);                       // row.Id now set
//   auto found = s.Get(projectsTable(), {mapper::Eq("owner_id", owner), mapper::Eq("name", name)});
//   s.Commit();
//
// Failures throw: mapper::Error for misuse of the mapper, SQLite::Exception
// for the database's own errors, unchanged.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mapper/conditions.h"
#include "platform/mapper/connection.h"
#include "platform/mapper/error.h"
#include "platform/mapper/sql.h"
#include "platform/mapper/table.h"
#include "platform/mapper/value.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::mapper {

namespace detail {
// A non-owning reference to a callable, so that passing a lambda to the
// connection primitive allocates nothing.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
  FunctionRef(F&& f) : obj_(const_cast<void*>(static_cast<const void*>(&f))) {
    call_ = [](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); };
  }
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};
}  // namespace detail

class Querier {
 public:
  virtual ~Querier() = default;

  // Inserts every column (zero values included) but the deletion stamp and
  // an auto id of 0, which the database assigns and which is written back
  // into the row, as are the creation and update stamps.
  template <class Row>
  void Insert(const Table<Row>& t, Row& row);
  // Inserts each row; ids and stamps are not written back.
  template <class Row>
  void InsertMany(const Table<Row>& t, const std::vector<Row>& rows);

  // The first row that matches, in the given order (none: the database's).
  template <class Row>
  std::optional<Row> Get(const Table<Row>& t, const Where& where = {}, const OrderBy& order = {});
  template <class Row>
  std::vector<Row> Find(const Table<Row>& t, const Where& where = {}, const OrderBy& order = {});
  template <class Row>
  int64_t Count(const Table<Row>& t, const Where& where = {});
  template <class Row>
  bool Exists(const Table<Row>& t, const Where& where) {
    return Count(t, where) > 0;
  }

  // Writes the chosen columns of row into the matching rows and returns how
  // many matched. The update stamp is set to now and written back into row.
  template <class Row>
  int64_t Update(const Table<Row>& t, Row& row, const Set& set, const Where& where);
  // The same for the row whose id is row's id.
  template <class Row>
  int64_t UpdateByID(const Table<Row>& t, Row& row, const Set& set);

  // Removes the matching rows, or, for a table with a deletion stamp, marks
  // them deleted. Returns how many.
  template <class Row>
  int64_t Delete(const Table<Row>& t, const Where& where) {
    return remove(t, where, false);
  }
  // Removes the matching rows, marked deleted or not.
  template <class Row>
  int64_t Purge(const Table<Row>& t, const Where& where) {
    return remove(t, where, true);
  }

  // Conditions that match a row's stored values: every column that is not
  // zero, and the named columns whatever they hold.
  template <class Row>
  static Where Match(const Table<Row>& t, const Row& row, const std::vector<std::string>& also = {});

  // Creates the table when it is missing and adds the columns it lacks;
  // nothing is dropped or changed.
  void Sync(const TableInfo& t);

  // Plain SQL with bound parameters, for joins and the like.
  ExecResult Exec(std::string_view sql, const Args& args = {});
  std::vector<Record> Query(std::string_view sql, const Args& args = {});
  // Plain SQL whose result columns are filled into rows by name; columns the
  // table does not have are ignored, fields without a result column stay as
  // they are in a value-initialised row.
  template <class Row>
  std::vector<Row> QueryRows(const Table<Row>& t, std::string_view sql, const Args& args = {});
  // The same, handing each row to each(Row&) as soon as it is read, so that
  // a long result never has to be held whole; each may move from the row.
  // An each that returns a truth value ends the read by returning false.
  template <class Row, class Each>
  void QueryEach(const Table<Row>& t, std::string_view sql, const Args& args, Each&& each);
  // The same for the first row of each run of rows that agree in their first
  // `keys` result columns: of a result ordered by those columns, each
  // group's first row. The other rows are only compared, never read into a
  // row, so that a long result with small groups costs little more than
  // the scan that makes it.
  template <class Row, class Each>
  void QueryFirstOfEach(const Table<Row>& t, std::string_view sql, const Args& args, int keys, Each&& each);

 protected:
  // Runs fn on one connection held for fn's whole run.
  virtual void run(detail::FunctionRef<void(detail::Connection&)> fn) = 0;

 private:
  template <class Row>
  static void stamp(const Table<Row>& t, Row& row, unsigned flags);
  template <class Row>
  static std::vector<std::size_t> setColumns(const Table<Row>& t, const Row& row, const Set& set);
  template <class Row>
  static void readRow(const Table<Row>& t, sqlite3_stmt* stmt, Row& row);
  // Reads the rows of the plain SQL into each(Row&): all of them, or with
  // keys > 0 the first of each run that agrees in the first keys columns.
  template <class Row, class Each>
  void readRows(const Table<Row>& t, std::string_view sql, const Args& args, int keys, Each& each);
  // Runs the SELECT and reads each result row into the row that each() gives.
  template <class Row, class Each>
  void selectRows(const Table<Row>& t, const Where& where, const OrderBy& order, bool first, Each&& each);
  template <class Row>
  int64_t remove(const Table<Row>& t, const Where& where, bool purge);
  // Whether a condition is an IN over no values, which no row meets: a read
  // then asks the database nothing.
  static bool matchesNothing(const Where& where) {
    return std::any_of(where.begin(), where.end(), [](const Cond& c) { return c.in && c.values.empty(); });
  }
  static std::vector<std::size_t> namedColumns(const TableInfo& t, const std::vector<std::string>& names);
};

// ---- implementation ---------------------------------------------------------

template <class Row>
void Querier::stamp(const Table<Row>& t, Row& row, unsigned flags) {
  if (!t.AnyColumnHas(flags)) return;
  const timeutil::Time now = timeutil::Time::NowRoundedToSecond();
  for (std::size_t i = 0; i < t.Columns().size(); ++i) {
    if (t.Columns()[i].Has(flags)) t.Set(i, row, Value(now));
  }
}

template <class Row>
void Querier::readRow(const Table<Row>& t, sqlite3_stmt* stmt, Row& row) {
  for (std::size_t i = 0; i < t.Columns().size(); ++i) t.Read(i, stmt, static_cast<int>(i), row);
}

template <class Row>
void Querier::Insert(const Table<Row>& t, Row& row) {
  stamp(t, row, kCreated | kUpdated);
  const auto id = t.IDColumn();
  const bool withID = !id || !t.IsZero(*id, row);
  const auto& [cols, sql] = t.Insert(withID);
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(sql);
    for (std::size_t i = 0; i < cols.size(); ++i) t.Bind(cols[i], stmt.Get(), static_cast<int>(i + 1), row);
    stmt.Step();
    if (id && !withID) t.Set(*id, row, Value(c.LastInsertID()));
  });
}

template <class Row>
void Querier::InsertMany(const Table<Row>& t, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  run([&](detail::Connection& c) {
    for (Row row : rows) {
      stamp(t, row, kCreated | kUpdated);
      const auto id = t.IDColumn();
      const auto& [cols, sql] = t.Insert(!id || !t.IsZero(*id, row));
      auto stmt = c.Prepare(sql);
      for (std::size_t i = 0; i < cols.size(); ++i) t.Bind(cols[i], stmt.Get(), static_cast<int>(i + 1), row);
      stmt.Step();
    }
  });
}

template <class Row, class Each>
void Querier::selectRows(const Table<Row>& t, const Where& where, const OrderBy& order, bool first, Each&& each) {
  if (matchesNothing(where)) return;
  const std::string sql = detail::SelectSQL(t, where, order, first);
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(sql);
    detail::BindWhere(stmt.Get(), 1, where);
    while (stmt.Step()) {
      Row& row = each();
      readRow(t, stmt.Get(), row);
    }
  });
}

template <class Row>
std::optional<Row> Querier::Get(const Table<Row>& t, const Where& where, const OrderBy& order) {
  std::optional<Row> out;
  selectRows(t, where, order, true, [&]() -> Row& { return out.emplace(); });
  return out;
}

template <class Row>
std::vector<Row> Querier::Find(const Table<Row>& t, const Where& where, const OrderBy& order) {
  std::vector<Row> out;
  selectRows(t, where, order, false, [&]() -> Row& { return out.emplace_back(); });
  return out;
}

template <class Row>
int64_t Querier::Count(const Table<Row>& t, const Where& where) {
  if (matchesNothing(where)) return 0;
  const std::string sql = detail::CountSQL(t, where);
  int64_t n = 0;
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(sql);
    detail::BindWhere(stmt.Get(), 1, where);
    if (stmt.Step()) n = sqlite3_column_int64(stmt.Get(), 0);
  });
  return n;
}

template <class Row>
std::vector<std::size_t> Querier::setColumns(const Table<Row>& t, const Row& row, const Set& set) {
  const auto& cols = t.Columns();
  const std::vector<std::size_t> named = namedColumns(t, set.columns);
  auto isNamed = [&](std::size_t i) { return std::find(named.begin(), named.end(), i) != named.end(); };
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const ColumnInfo& c = cols[i];
    if (c.Has(kAutoID | kCreated | kDeleted)) continue;
    bool write = false;
    switch (set.mode) {
      case Set::Mode::All:
        write = true;
        break;
      case Set::Mode::NonZero:
        write = c.Has(kUpdated) || isNamed(i) || (c.kind != Kind::Bool && !t.IsZero(i, row));
        break;
      case Set::Mode::Only:
        write = c.Has(kUpdated) || isNamed(i);
        break;
    }
    if (write) out.push_back(i);
  }
  return out;
}

template <class Row>
int64_t Querier::Update(const Table<Row>& t, Row& row, const Set& set, const Where& where) {
  stamp(t, row, kUpdated);
  const std::vector<std::size_t> cols = setColumns(t, row, set);
  const std::string sql = detail::UpdateSQL(t, cols, where);
  int64_t changes = 0;
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(sql);
    for (std::size_t i = 0; i < cols.size(); ++i) t.Bind(cols[i], stmt.Get(), static_cast<int>(i + 1), row);
    detail::BindWhere(stmt.Get(), static_cast<int>(cols.size() + 1), where);
    stmt.Step();
    changes = c.Changes();
  });
  return changes;
}

template <class Row>
int64_t Querier::UpdateByID(const Table<Row>& t, Row& row, const Set& set) {
  const auto id = t.IDColumn();
  if (!id) throw Error("table " + t.Name() + " has no auto id to update by");
  return Update(t, row, set, {Eq(t.Columns()[*id].name, t.Get(*id, row))});
}

template <class Row>
int64_t Querier::remove(const Table<Row>& t, const Where& where, bool purge) {
  const std::string sql = detail::DeleteSQL(t, where, purge);
  const bool marks = t.DeletedColumn() && !purge;
  int64_t changes = 0;
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(sql);
    int next = 1;
    const Value now(timeutil::Time::NowRoundedToSecond());  // bound without a copy: it must outlive the step
    if (marks) detail::BindValue(stmt.Get(), next++, now);
    detail::BindWhere(stmt.Get(), next, where);
    stmt.Step();
    changes = c.Changes();
  });
  return changes;
}

template <class Row>
Where Querier::Match(const Table<Row>& t, const Row& row, const std::vector<std::string>& also) {
  const std::vector<std::size_t> named = namedColumns(t, also);
  Where w;
  for (std::size_t i = 0; i < t.Columns().size(); ++i) {
    const bool isNamed = std::find(named.begin(), named.end(), i) != named.end();
    if (isNamed || !t.IsZero(i, row)) w.push_back(Eq(t.Columns()[i].name, t.Get(i, row)));
  }
  return w;
}

namespace detail {

// The key columns of the row before, to tell where a run of rows ends.
class RunKey {
 public:
  explicit RunKey(int columns) : values_(static_cast<std::size_t>(columns)) {}
  // Whether the statement's row has other key values than the row before
  // (the first row always has); remembers them.
  bool Changed(sqlite3_stmt* stmt);

 private:
  struct Column {
    int type = 0;  // SQLITE_INTEGER, SQLITE_TEXT, ...; 0 before the first row
    int64_t integer = 0;
    std::string bytes;  // text, blob or the text of a float
  };
  std::vector<Column> values_;
};

}  // namespace detail

template <class Row, class Each>
void Querier::QueryEach(const Table<Row>& t, std::string_view sql, const Args& args, Each&& each) {
  readRows(t, sql, args, 0, each);
}

template <class Row, class Each>
void Querier::QueryFirstOfEach(const Table<Row>& t, std::string_view sql, const Args& args, int keys, Each&& each) {
  readRows(t, sql, args, keys, each);
}

template <class Row, class Each>
void Querier::readRows(const Table<Row>& t, std::string_view sql, const Args& args, int keys, Each& each) {
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(std::string(sql));
    for (std::size_t i = 0; i < args.size(); ++i) detail::BindValue(stmt.Get(), static_cast<int>(i + 1), args[i]);
    // Result column i fills table column target[i], when the table has one.
    std::vector<std::optional<std::size_t>> target;
    const int n = sqlite3_column_count(stmt.Get());
    for (int i = 0; i < n; ++i) target.push_back(t.Find(sqlite3_column_name(stmt.Get(), i)));
    detail::RunKey key(std::min(keys, n));
    while (stmt.Step()) {
      if (keys > 0 && !key.Changed(stmt.Get())) continue;
      Row row{};
      for (int i = 0; i < n; ++i) {
        if (target[i]) t.Read(*target[i], stmt.Get(), i, row);
      }
      if constexpr (std::is_same_v<std::invoke_result_t<Each&, Row&>, bool>) {
        if (!each(row)) break;
      } else {
        each(row);
      }
    }
  });
}

template <class Row>
std::vector<Row> Querier::QueryRows(const Table<Row>& t, std::string_view sql, const Args& args) {
  std::vector<Row> out;
  QueryEach(t, sql, args, [&](Row& row) { out.push_back(std::move(row)); });
  return out;
}

}  // namespace vrn::platform::mapper
