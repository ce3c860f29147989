#pragma once
// Values as the mapper binds and reads them: texts as text, integers and
// truth values as integers (0 and 1), times as "YYYY-MM-DD HH:MM:SS" in UTC
// with the unset time as the empty text, bytes as blobs.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/timeutil/time.h"

struct sqlite3_stmt;

namespace vrn::platform::mapper {

using Blob = std::vector<std::uint8_t>;

// A time in its stored form, and back. Reading gives the instant in the local
// time zone; the empty text (and NULL) is the unset time; any other text that
// is not a date and time is an Error.
std::string TimeText(const timeutil::Time& t);
timeutil::Time ParseTimeText(std::string_view text);

// One bound parameter or one result column.
class Value {
 public:
  using Storage = std::variant<std::monostate, int64_t, double, std::string, Blob>;

  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  Value(bool b) : v_(int64_t{b ? 1 : 0}) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T i) : v_(static_cast<int64_t>(i)) {}
  template <class E>
    requires std::is_enum_v<E>
  Value(E e) : v_(static_cast<int64_t>(e)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(const timeutil::Time& t) : v_(TimeText(t)) {}
  Value(Blob b) : v_(std::move(b)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  const Storage& Get() const { return v_; }

  // Lenient readings in the manner of SQLite: NULL reads as 0, "" or the
  // unset time; a number reads as text in decimal; a text that is no number
  // reads as an Error when an integer is asked for.
  int64_t Int() const;
  bool Bool() const { return Int() != 0; }
  std::string Text() const;
  timeutil::Time Time() const { return ParseTimeText(Text()); }
  Blob Bytes() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

using Args = std::vector<Value>;

// One row of a plain query: its values by position or by column name.
class Record {
 public:
  Record(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  std::size_t Size() const { return values_.size(); }
  const std::string& Name(std::size_t i) const { return (*names_)[i]; }
  const Value& At(std::size_t i) const;
  const Value& At(std::string_view column) const;  // the first column of that name, else an Error

  int64_t Int(std::string_view column) const { return At(column).Int(); }
  bool Bool(std::string_view column) const { return At(column).Bool(); }
  std::string Text(std::string_view column) const { return At(column).Text(); }
  timeutil::Time Time(std::string_view column) const { return At(column).Time(); }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

namespace detail {
// Binds without copying: the value must outlive the statement's execution.
void BindValue(sqlite3_stmt* stmt, int index, const Value& v);
Value ReadValue(sqlite3_stmt* stmt, int index);
}  // namespace detail

}  // namespace vrn::platform::mapper
