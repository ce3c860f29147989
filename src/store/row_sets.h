#pragma once
// Reads of the rows that belong to many parent rows at once, so that a list
// of projects (or of anything else) is assembled with one query per table
// however long the list is. The ids travel as one bound JSON array, which
// no limit on bound values per statement can break.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapper/querier.h"

namespace vrn::store {

// The ids as a JSON array, such as "[3,1,2]".
std::string rowIDList(const std::vector<int64_t>& ids);

// The rows of t whose column holds one of the ids, in the given order.
// Column names are checked against the table.
template <class Row>
std::vector<Row> findRowsIn(platform::mapper::Querier& q, const platform::mapper::Table<Row>& t,
                            std::string_view column, const std::vector<int64_t>& ids,
                            const platform::mapper::OrderBy& order = {}) {
  if (ids.empty()) return {};
  std::string sql = "SELECT " + t.SelectList() + " FROM " + t.QuotedName() + " WHERE " +
                    t.Columns()[t.IndexOf(column)].quoted + " IN (SELECT value FROM json_each(?))";
  for (std::size_t i = 0; i < order.size(); ++i) {
    sql += i ? ", " : " ORDER BY ";
    sql += t.Columns()[t.IndexOf(order[i].column)].quoted + (order[i].descending ? " DESC" : "");
  }
  return q.QueryRows(t, sql, {rowIDList(ids)});
}

}  // namespace vrn::store
