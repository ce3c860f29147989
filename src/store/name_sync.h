#pragma once
// Child rows that are identified by name within their parent (a project's
// labels and roles, a SUT version's variants): their look-up by names, and
// their sync, in which the rows of names no longer given go, the rows of new
// names are inserted, and a kept row keeps its id, so that whatever links to
// it stays linked. Rows are written only when something changed.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mapper/querier.h"
#include "store/errors.h"

namespace vrn::store {

// The rows with the first of each name, in their order.
template <class Row>
std::vector<Row> uniqueByName(std::vector<Row> rows) {
  std::set<std::string> seen;
  std::vector<Row> out;
  for (Row& r : rows) {
    if (seen.insert(r.Name).second) out.push_back(std::move(r));
  }
  return out;
}

// The distinct rows of one parent that bear one of the names, in id order;
// names without a row add nothing.
template <class Row>
std::vector<Row> lookupRowsByName(platform::mapper::Querier& q, const platform::mapper::Table<Row>& t,
                                  const std::string& parentColumn, int64_t parentID,
                                  const std::vector<std::string>& names) {
  std::vector<platform::mapper::Value> values(names.begin(), names.end());
  std::set<int64_t> seen;
  std::vector<Row> rows;
  for (Row& row : q.Find(t, {platform::mapper::Eq(parentColumn, parentID), platform::mapper::In("name", values)},
                         {platform::mapper::Asc("id")})) {
    if (seen.insert(row.Id).second) rows.push_back(std::move(row));
  }
  return rows;
}

// The ids of those rows.
template <class Row>
std::vector<int64_t> lookupRowIDsByName(platform::mapper::Querier& q, const platform::mapper::Table<Row>& t,
                                        const std::string& parentColumn, int64_t parentID,
                                        const std::vector<std::string>& names) {
  std::vector<int64_t> ids;
  for (const Row& row : lookupRowsByName(q, t, parentColumn, parentID, names)) ids.push_back(row.Id);
  return ids;
}

// One delete of the rows with these ids; none deletes nothing.
template <class Row>
void deleteRowsByID(platform::mapper::Querier& q, const platform::mapper::Table<Row>& t, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  std::vector<platform::mapper::Value> ids;
  for (const Row& r : rows) ids.emplace_back(r.Id);
  q.Delete(t, {platform::mapper::In("id", std::move(ids))});
}

// Brings the stored rows of one parent into line with the given ones (id 0,
// parent set). merge(stored, given) is the row to keep for a name in both,
// carrying the stored id; it is written in full when it differs from the
// stored row. Writes go in the order delete, updates, insert.
template <class Row, class Merge>
void SyncByName(platform::mapper::Querier& q, const platform::mapper::Table<Row>& t, const std::vector<Row>& stored,
                std::vector<Row> given, Merge merge) {
  given = uniqueByName(std::move(given));
  std::unordered_map<std::string, const Row*> storedByName;
  for (const Row& r : stored) storedByName.emplace(r.Name, &r);
  std::unordered_map<std::string, const Row*> givenByName;
  for (const Row& r : given) givenByName.emplace(r.Name, &r);

  std::vector<Row> gone;
  std::vector<Row> changed;
  for (const Row& s : stored) {
    const auto g = givenByName.find(s.Name);
    if (g == givenByName.end()) {
      gone.push_back(s);
      continue;
    }
    Row kept = merge(s, *g->second);
    kept.Id = s.Id;
    if (!(kept == s)) changed.push_back(std::move(kept));
  }
  std::vector<Row> added;
  for (const Row& g : given) {
    if (!storedByName.contains(g.Name)) added.push_back(g);
  }

  deleteRowsByID(q, t, gone);
  for (Row& r : changed) CheckSingleRowUpdate(q.UpdateByID(t, r, platform::mapper::AllColumns()));
  q.InsertMany(t, added);
}

}  // namespace vrn::store
