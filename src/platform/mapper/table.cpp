/*
 * Builds a table descriptor column by column and looks columns up by name. Each addColumn call
 * checks the declaration, then brings the flags, select list and both insert plans up to date, so
 * readers find finished text.
 */
#include "platform/mapper/table.h"

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>

#include "platform/mapper/error.h"
#include "platform/mapper/sql.h"
#include "platform/text/text.h"

namespace vrn::platform::mapper {

TableInfo::TableInfo(std::string_view typeName) : name_(SnakeName(typeName)), quotedName_(detail::Quoted(name_)) {}

std::optional<std::size_t> TableInfo::Find(std::string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == column) return i;
  }
  return std::nullopt;
}

std::size_t TableInfo::IndexOf(std::string_view column) const {
  if (auto i = Find(column)) return *i;
  throw Error(fmt::format("table {} has no column {}", name_, text::Quote(column)));
}

void TableInfo::addColumn(ColumnInfo c) {
  if (Find(c.name)) throw Error(fmt::format("table {} declares column {} twice", name_, c.name));
  if (c.Has(kAutoID)) {
    if (c.kind != Kind::Integer || id_) throw Error(fmt::format("table {}: one integer auto id at most", name_));
    // The index this column will get from the push_back below.
    id_ = columns_.size();
  }
  // Has is true if any one of the three flags is set.
  if (c.Has(kCreated | kUpdated | kDeleted) && c.kind != Kind::Time)
    throw Error(fmt::format("table {}: the stamp {} is not a time", name_, c.name));
  if (c.Has(kDeleted)) {
    if (deleted_) throw Error(fmt::format("table {}: one deletion stamp at most", name_));
    deleted_ = columns_.size();
  }
  allFlags_ |= c.flags;
  c.quoted = detail::Quoted(c.name);
  if (!selectList_.empty()) selectList_ += ", ";
  selectList_ += c.quoted;
  columns_.push_back(std::move(c));
  // Must follow the push_back, because InsertColumns reads the stored columns. With an auto id at
  // 0 and a text at 1, the plans hold {1} without the id and {0, 1} with it.
  for (bool withID : {false, true}) {
    InsertPlan& p = insert_[withID ? 1 : 0];
    p.columns = detail::InsertColumns(*this, withID);
    p.sql = detail::InsertSQL(*this, p.columns);
  }
}

void TableInfo::addNotStored(std::string_view field) { notStored_.emplace_back(field); }

namespace detail {

void CheckBind(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_db_handle(stmt), rc);
}

}  // namespace detail
}  // namespace vrn::platform::mapper
