/*
 * Builds SQLite statement text from a table descriptor and binds the values of conditions to it.
 * Selects, counts, updates and deletes all get their WHERE clause from appendWhere, which writes
 * one ? per condition value in list order. BindWhere walks the list in that same order, so text
 * and parameters agree only when both are given the same Where.
 */
#include "platform/mapper/sql.h"

#include "platform/mapper/error.h"

namespace vrn::platform::mapper::detail {
namespace {

// Both NULL and the empty text count as not deleted: inserts leave the stamp column out, and an
// unset time is stored as ''. The parentheses keep the OR together when the filter follows other
// conditions, as AND binds tighter. The table must have a deletion column, since the optional is
// dereferenced unchecked.
void appendNotDeleted(std::string& out, const TableInfo& t) {
  const std::string& c = t.Columns()[*t.DeletedColumn()].quoted;
  out += "(";
  out += c;
  out += " IS NULL OR ";
  out += c;
  out += " = '')";
}

// Appends " WHERE ..." unless there is no condition, with the deletion
// filter when the table has a stamp.
void appendWhere(std::string& out, const TableInfo& t, const Where& where, bool unscoped) {
  const bool filter = !unscoped && t.DeletedColumn();
  if (where.empty() && !filter) return;
  out += " WHERE ";
  bool first = true;
  for (const Cond& c : where) {
    if (!first) out += " AND ";
    first = false;
    // IndexOf throws for an unknown name, so a condition's column text never reaches the SQL
    // itself.
    const std::string& col = t.Columns()[t.IndexOf(c.column)].quoted;
    if (!c.in) {
      // BindWhere binds every value in the list, so any other count here would shift the
      // parameters that follow.
      if (c.values.size() != 1) throw Error("a condition with = takes one value");
      out += col;
      out += " = ?";
    } else if (c.values.empty()) {
      // An empty list matches no row: the constant 0 makes the whole AND chain false. It has no ?,
      // and BindWhere binds nothing for it.
      out += "0";
    } else {
      out += col;
      out += " IN (?";
      for (std::size_t i = 1; i < c.values.size(); ++i) out += ", ?";
      out += ")";
    }
  }
  if (filter) {
    if (!first) out += " AND ";
    appendNotDeleted(out, t);
  }
}

std::string whereClause(const TableInfo& t, const Where& where, bool unscoped) {
  std::string out;
  appendWhere(out, t, where, unscoped);
  return out;
}

const char* declaredType(Kind k) {
  switch (k) {
    case Kind::Integer:
    case Kind::Bool:
      return "INTEGER";
    case Kind::Text:
      return "TEXT";
    case Kind::Time:
      return "DATETIME";
    case Kind::Blob:
      return "BLOB";
  }
  return "";
}

std::string columnDefinition(const ColumnInfo& c) {
  std::string d = Quoted(c.name) + " " + declaredType(c.kind);
  // Returns early, so kNotNull and defaultSQL have no effect on an auto id. SQLite allows
  // AUTOINCREMENT only on an INTEGER primary key, which addColumn ensures by its check of the
  // kind.
  if (c.Has(kAutoID)) return d + " PRIMARY KEY AUTOINCREMENT";
  if (c.Has(kNotNull)) d += " NOT NULL";
  // The default goes in as raw SQL, so a text default must bring its own single quotes.
  if (!c.defaultSQL.empty()) d += " DEFAULT " + c.defaultSQL;
  return d;
}

}  // namespace

std::string Quoted(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    // An inner quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::vector<std::size_t> InsertColumns(const TableInfo& t, bool withID) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < t.Columns().size(); ++i) {
    const ColumnInfo& c = t.Columns()[i];
    if (c.Has(kDeleted) || (c.Has(kAutoID) && !withID)) continue;
    out.push_back(i);
  }
  return out;
}

std::string InsertSQL(const TableInfo& t, const std::vector<std::size_t>& columns) {
  // SQLite has no empty column list, so a row with nothing to write needs this form.
  if (columns.empty()) return "INSERT INTO " + Quoted(t.Name()) + " DEFAULT VALUES";
  std::string names, params;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) names += ", ", params += ", ";
    names += Quoted(t.Columns()[columns[i]].name);
    params += "?";
  }
  return "INSERT INTO " + Quoted(t.Name()) + " (" + names + ") VALUES (" + params + ")";
}

std::string SelectSQL(const TableInfo& t, const Where& where, const OrderBy& order, bool first, bool unscoped) {
  std::string sql;
  sql.reserve(t.SelectList().size() + 64 + 24 * where.size());
  sql += "SELECT ";
  sql += t.SelectList();
  sql += " FROM ";
  sql += t.QuotedName();
  appendWhere(sql, t, where, unscoped);
  for (std::size_t i = 0; i < order.size(); ++i) {
    sql += i ? ", " : " ORDER BY ";
    sql += t.Columns()[t.IndexOf(order[i].column)].quoted;
    sql += order[i].descending ? " DESC" : " ASC";
  }
  if (first) sql += " LIMIT 1";
  return sql;
}

std::string CountSQL(const TableInfo& t, const Where& where) {
  return "SELECT COUNT(*) FROM " + Quoted(t.Name()) + whereClause(t, where, false);
}

std::string UpdateSQL(const TableInfo& t, const std::vector<std::size_t>& set, const Where& where) {
  std::string sql = "UPDATE " + Quoted(t.Name()) + " SET ";
  if (set.empty()) {
    // Nothing to write: a no-op assignment still reports the matching rows.
    const std::string c = Quoted(t.Columns().front().name);
    sql += c + " = " + c;
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i) sql += ", ";
    sql += Quoted(t.Columns()[set[i]].name) + " = ?";
  }
  return sql + whereClause(t, where, false);
}

// Without purge, rows already stamped are filtered out, so deleting again keeps their first stamp.
// A purge is unscoped and removes stamped rows too.
std::string DeleteSQL(const TableInfo& t, const Where& where, bool purge) {
  if (t.DeletedColumn() && !purge) {
    return "UPDATE " + Quoted(t.Name()) + " SET " + Quoted(t.Columns()[*t.DeletedColumn()].name) + " = ?" +
           whereClause(t, where, false);
  }
  return "DELETE FROM " + Quoted(t.Name()) + whereClause(t, where, true);
}

// SQLite counts parameters from 1. After an update's two set columns, first is 3, and an IN with
// two values then returns 5.
int BindWhere(sqlite3_stmt* stmt, int first, const Where& where) {
  int i = first;
  for (const Cond& c : where) {
    for (const Value& v : c.values) BindValue(stmt, i++, v);
  }
  return i;
}

std::string CreateTableSQL(const TableInfo& t) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(t.Name()) + " (";
  for (std::size_t i = 0; i < t.Columns().size(); ++i) {
    if (i) sql += ", ";
    sql += columnDefinition(t.Columns()[i]);
  }
  return sql + ")";
}

// SQLite refuses to add a NOT NULL column without a non-null default, so such a column needs
// defaultSQL.
std::string AddColumnSQL(const TableInfo& t, const ColumnInfo& c) {
  return "ALTER TABLE " + Quoted(t.Name()) + " ADD COLUMN " + columnDefinition(c);
}

}  // namespace vrn::platform::mapper::detail
