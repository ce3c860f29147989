#pragma once
// Table descriptors: which fields of a row record are stored, in which
// columns, with which part in inserts, updates and deletes. A descriptor is
// built once per row record and then only read:
//
//   const mapper::Table<SystemSettings>& settingsTable() {
//     static const auto t = mapper::Table<SystemSettings>("SystemSettings")
//         .Column("Id", &SystemSettings::Id, mapper::kAutoID)
//         .Column("GlobalMessage", &SystemSettings::GlobalMessage);
//     return t;
//   }
//
// The table and column names follow from the type and field names by
// SnakeName; columns keep the order in which they are declared.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/mapper/naming.h"
#include "platform/mapper/value.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::mapper {

enum ColumnFlag : unsigned {
  kAutoID = 1u << 0,   // the 64-bit row id; the database assigns it when the row holds 0
  kCreated = 1u << 1,  // a time set to now on insert
  kUpdated = 1u << 2,  // a time set to now on insert and on every update
  kDeleted = 1u << 3,  // a time that a delete sets instead of removing the row; reads skip such rows
  kNotNull = 1u << 4,  // declared NOT NULL when the mapper creates the column
};

// How a column is declared and how its values are written.
enum class Kind { Integer, Bool, Text, Time, Blob };

struct ColumnInfo {
  std::string field;
  std::string name;
  Kind kind;
  unsigned flags = 0;
  std::string defaultSQL;  // the DEFAULT of a column the mapper creates, such as "0"
  std::string quoted;      // the name as an SQL identifier

  bool Has(unsigned flag) const { return (flags & flag) != 0; }
};

// What a descriptor says regardless of the row type.
class TableInfo {
 public:
  const std::string& Name() const { return name_; }
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  // Fields of the record that have no column.
  const std::vector<std::string>& NotStoredFields() const { return notStored_; }

  std::optional<std::size_t> Find(std::string_view column) const;
  // The position of a column; a name the table does not have is an Error.
  // Every column name that reaches SQL text passes through here.
  std::size_t IndexOf(std::string_view column) const;
  std::optional<std::size_t> IDColumn() const { return id_; }
  std::optional<std::size_t> DeletedColumn() const { return deleted_; }
  // Whether some column has one of the flags.
  bool AnyColumnHas(unsigned flags) const { return (allFlags_ & flags) != 0; }

  // The statement text the mapper reuses for every insert and read, made once
  // as the columns are declared.
  struct InsertPlan {
    std::vector<std::size_t> columns;
    std::string sql;
  };
  const InsertPlan& Insert(bool withID) const { return insert_[withID ? 1 : 0]; }
  const std::string& SelectList() const { return selectList_; }  // every column, quoted, in order
  const std::string& QuotedName() const { return quotedName_; }

 protected:
  explicit TableInfo(std::string_view typeName);
  void addColumn(ColumnInfo c);
  void addNotStored(std::string_view field);

 private:
  std::string name_;
  std::vector<ColumnInfo> columns_;
  std::vector<std::string> notStored_;
  std::optional<std::size_t> id_;
  std::optional<std::size_t> deleted_;
  unsigned allFlags_ = 0;
  InsertPlan insert_[2];
  std::string selectList_;
  std::string quotedName_;
};

namespace detail {

template <class T>
constexpr Kind kindOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return Kind::Bool;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return Kind::Integer;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Kind::Text;
  } else if constexpr (std::is_same_v<T, timeutil::Time>) {
    return Kind::Time;
  } else {
    static_assert(std::is_same_v<T, Blob>, "a stored field is an integer, enum, bool, std::string, Time or Blob");
    return Kind::Blob;
  }
}

// Reports a failed bind as the database's own error.
void CheckBind(sqlite3_stmt* stmt, int rc);

}  // namespace detail

template <class Row>
class Table : public TableInfo {
 public:
  explicit Table(std::string_view typeName) : TableInfo(typeName) {}

  template <class T>
  Table& Column(std::string_view field, T Row::*member, unsigned flags = 0, std::string defaultSQL = {}) {
    addColumn(ColumnInfo{std::string(field), SnakeName(field), detail::kindOf<T>(), flags, std::move(defaultSQL), {}});
    access_.push_back(accessFor(member));
    return *this;
  }
  Table& NotStored(std::string_view field) {
    addNotStored(field);
    return *this;
  }

  // Field access by column position, for the statements of the mapper.
  Value Get(std::size_t col, const Row& r) const { return access_[col].get(r); }
  void Set(std::size_t col, Row& r, const Value& v) const { access_[col].set(r, v); }
  // Zero values: the empty text or blob, 0, false, the unset time.
  bool IsZero(std::size_t col, const Row& r) const { return access_[col].zero(r); }
  void Bind(std::size_t col, sqlite3_stmt* stmt, int index, const Row& r) const { access_[col].bind(stmt, index, r); }
  void Read(std::size_t col, sqlite3_stmt* stmt, int index, Row& r) const { access_[col].read(stmt, index, r); }

 private:
  struct Access {
    std::function<Value(const Row&)> get;
    std::function<void(Row&, const Value&)> set;
    std::function<bool(const Row&)> zero;
    std::function<void(sqlite3_stmt*, int, const Row&)> bind;
    std::function<void(sqlite3_stmt*, int, Row&)> read;
  };

  template <class T>
  static Access accessFor(T Row::*m) {
    Access a;
    a.get = [m](const Row& r) { return Value(r.*m); };
    if constexpr (detail::kindOf<T>() == Kind::Bool) {
      a.set = [m](Row& r, const Value& v) { r.*m = v.Bool(); };
      a.zero = [m](const Row& r) { return !(r.*m); };
      a.bind = [m](sqlite3_stmt* s, int i, const Row& r) { detail::CheckBind(s, sqlite3_bind_int64(s, i, r.*m ? 1 : 0)); };
      a.read = [m](sqlite3_stmt* s, int i, Row& r) { r.*m = sqlite3_column_int64(s, i) != 0; };
    } else if constexpr (detail::kindOf<T>() == Kind::Integer) {
      a.set = [m](Row& r, const Value& v) { r.*m = static_cast<T>(v.Int()); };
      a.zero = [m](const Row& r) { return r.*m == T{}; };
      a.bind = [m](sqlite3_stmt* s, int i, const Row& r) {
        detail::CheckBind(s, sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(r.*m)));
      };
      a.read = [m](sqlite3_stmt* s, int i, Row& r) { r.*m = static_cast<T>(sqlite3_column_int64(s, i)); };
    } else if constexpr (detail::kindOf<T>() == Kind::Text) {
      a.set = [m](Row& r, const Value& v) { r.*m = v.Text(); };
      a.zero = [m](const Row& r) { return (r.*m).empty(); };
      a.bind = [m](sqlite3_stmt* s, int i, const Row& r) {
        const std::string& t = r.*m;
        detail::CheckBind(s, sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC));
      };
      a.read = [m](sqlite3_stmt* s, int i, Row& r) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        (r.*m).assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
      };
    } else if constexpr (detail::kindOf<T>() == Kind::Time) {
      a.set = [m](Row& r, const Value& v) { r.*m = v.Time(); };
      a.zero = [m](const Row& r) { return (r.*m).IsZero(); };
      a.bind = [m](sqlite3_stmt* s, int i, const Row& r) {
        const std::string t = TimeText(r.*m);
        detail::CheckBind(s, sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT));
      };
      a.read = [m](sqlite3_stmt* s, int i, Row& r) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        r.*m = ParseTimeText(p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                               : std::string_view());
      };
    } else {
      a.set = [m](Row& r, const Value& v) { r.*m = v.Bytes(); };
      a.zero = [m](const Row& r) { return (r.*m).empty(); };
      a.bind = [m](sqlite3_stmt* s, int i, const Row& r) {
        const Blob& b = r.*m;
        // An empty blob has no data pointer, which SQLite would bind as NULL.
        detail::CheckBind(s, b.empty() ? sqlite3_bind_zeroblob(s, i, 0)
                                       : sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC));
      };
      a.read = [m](sqlite3_stmt* s, int i, Row& r) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
        (r.*m).assign(p, p + sqlite3_column_bytes(s, i));
      };
    }
    return a;
  }

  std::vector<Access> access_;
};

}  // namespace vrn::platform::mapper
