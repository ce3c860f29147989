#pragma once
// SQL text of the mapper's statements, built from a table descriptor. Every
// column name comes from the descriptor (conditions are checked against it),
// and every value is a parameter.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/mapper/conditions.h"
#include "platform/mapper/table.h"

namespace vrn::platform::mapper::detail {

std::string Quoted(std::string_view identifier);

// The columns an insert writes: all but the deletion stamp, and the auto id
// only when the row holds one.
std::vector<std::size_t> InsertColumns(const TableInfo& t, bool withID);
std::string InsertSQL(const TableInfo& t, const std::vector<std::size_t>& columns);

// SELECT of every column in declaration order. Rows with a deletion stamp are
// skipped unless unscoped.
std::string SelectSQL(const TableInfo& t, const Where& where, const OrderBy& order, bool first,
                      bool unscoped = false);
std::string CountSQL(const TableInfo& t, const Where& where);

// Parameters: the set columns in the given order, then the conditions.
std::string UpdateSQL(const TableInfo& t, const std::vector<std::size_t>& set, const Where& where);

// A table with a deletion stamp marks rows (one parameter: the stamp, then
// the conditions) unless purge; otherwise the rows are removed.
std::string DeleteSQL(const TableInfo& t, const Where& where, bool purge);

// Binds the conditions' values from index first on; returns the next index.
int BindWhere(sqlite3_stmt* stmt, int first, const Where& where);

// Creating the table, and adding one column to it.
std::string CreateTableSQL(const TableInfo& t);
std::string AddColumnSQL(const TableInfo& t, const ColumnInfo& c);

}  // namespace vrn::platform::mapper::detail
