#include "platform/mapper/querier.h"

#include <memory>
#include <set>

namespace vrn::platform::mapper {

std::vector<std::size_t> Querier::namedColumns(const TableInfo& t, const std::vector<std::string>& names) {
  std::vector<std::size_t> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(t.IndexOf(n));
  return out;
}

void Querier::Sync(const TableInfo& t) {
  run([&](detail::Connection& c) {
    c.Exec(detail::CreateTableSQL(t));
    std::set<std::string> present;
    {
      auto stmt = c.Prepare("SELECT name FROM pragma_table_info(?)");
      const Value name(t.Name());  // bound without a copy: it must outlive the step
      detail::BindValue(stmt.Get(), 1, name);
      while (stmt.Step()) present.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0)));
    }
    for (const ColumnInfo& col : t.Columns()) {
      if (!present.contains(col.name)) c.Exec(detail::AddColumnSQL(t, col));
    }
  });
}

ExecResult Querier::Exec(std::string_view sql, const Args& args) {
  ExecResult r;
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(std::string(sql));
    for (std::size_t i = 0; i < args.size(); ++i) detail::BindValue(stmt.Get(), static_cast<int>(i + 1), args[i]);
    while (stmt.Step()) {
    }
    r.changes = c.Changes();
    r.lastInsertID = c.LastInsertID();
  });
  return r;
}

std::vector<Record> Querier::Query(std::string_view sql, const Args& args) {
  std::vector<Record> out;
  run([&](detail::Connection& c) {
    auto stmt = c.Prepare(std::string(sql));
    for (std::size_t i = 0; i < args.size(); ++i) detail::BindValue(stmt.Get(), static_cast<int>(i + 1), args[i]);
    const int n = sqlite3_column_count(stmt.Get());
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(stmt.Get(), i));
    while (stmt.Step()) {
      std::vector<Value> values;
      values.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) values.push_back(detail::ReadValue(stmt.Get(), i));
      out.emplace_back(names, std::move(values));
    }
  });
  return out;
}

namespace detail {

bool RunKey::Changed(sqlite3_stmt* stmt) {
  bool changed = false;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    Column& c = values_[i];
    // One look-up of the column, whose value is read through it: SQLite calls
    // such a value unprotected, which only matters where other threads use
    // the connection at once, and a connection is lent to one at a time.
    sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(i));
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_INTEGER) {
      const int64_t v = sqlite3_value_int64(value);
      if (c.type != type || c.integer != v) changed = true, c.type = type, c.integer = v;
      continue;
    }
    if (type == SQLITE_NULL) {
      if (c.type != type) changed = true, c.type = type;
      continue;
    }
    // Text, blobs and floats by their bytes (a float as SQLite writes it).
    const auto* p = static_cast<const char*>(type == SQLITE_BLOB ? sqlite3_value_blob(value)
                                                                  : static_cast<const void*>(sqlite3_value_text(value)));
    const std::string_view v(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
    if (c.type != type || c.bytes != v) changed = true, c.type = type, c.bytes.assign(v);
  }
  return changed;
}

}  // namespace detail

}  // namespace vrn::platform::mapper
