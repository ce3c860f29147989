/*
 * Converts values between their C++ and SQLite forms. ReadValue picks the variant's alternative
 * from the column's storage class, BindValue picks the bind call from the alternative, and the
 * Value readings convert between alternatives on request. Times travel as text through TimeText
 * and ParseTimeText.
 */
#include "platform/mapper/value.h"

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <charconv>

#include "platform/mapper/error.h"
#include "platform/text/text.h"

namespace vrn::platform::mapper {

std::string TimeText(const timeutil::Time& t) { return t.IsZero() ? std::string() : t.DateTimeUTC(); }

timeutil::Time ParseTimeText(std::string_view text) {
  if (text.empty()) return {};
  auto t = timeutil::Time::ParseDateTime(text);
  if (!t) throw Error(fmt::format("cannot read {} as a time", text::Quote(text)));
  return *t;
}

// Visits the stored alternative; a new one in Storage needs an overload here, in Text and in
// BindValue, or the visit does not compile.
int64_t Value::Int() const {
  struct Visitor {
    int64_t operator()(std::monostate) const { return 0; }
    int64_t operator()(int64_t i) const { return i; }
    // Drops the fraction toward zero: 2.9 reads as 2 and -2.9 as -2.
    int64_t operator()(double d) const { return static_cast<int64_t>(d); }
    int64_t operator()(const std::string& s) const {
      int64_t out = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
      // from_chars stops at the first character that does not fit, so the end is compared as well:
      // "4x" parses 4 but leaves the x. Empty text, leading spaces and numbers beyond 64 bits are
      // errors too.
      if (ec != std::errc() || end != s.data() + s.size())
        throw Error(fmt::format("cannot read {} as an integer", text::Quote(s)));
      return out;
    }
    int64_t operator()(const Blob&) const { throw Error("cannot read a blob as an integer"); }
  };
  return std::visit(Visitor{}, v_);
}

std::string Value::Text() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Blob& b) const { return std::string(b.begin(), b.end()); }
  };
  return std::visit(Visitor{}, v_);
}

// Anything but a blob goes through its text form: the integer 42 gives the two bytes of "42", and
// NULL gives an empty blob.
Blob Value::Bytes() const {
  if (const auto* b = std::get_if<Blob>(&v_)) return *b;
  const std::string s = Text();
  return Blob(s.begin(), s.end());
}

const Value& Record::At(std::size_t i) const {
  if (i >= values_.size()) throw Error(fmt::format("no result column {} (the row has {})", i, values_.size()));
  return values_[i];
}

// The index found among the names is used unchecked on the values, so both lists must have the
// same length.
const Value& Record::At(std::string_view column) const {
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == column) return values_[i];
  }
  throw Error(fmt::format("no result column {}", text::Quote(column)));
}

namespace detail {

void BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
  struct Visitor {
    sqlite3_stmt* s;
    int i;
    int operator()(std::monostate) const { return sqlite3_bind_null(s, i); }
    int operator()(int64_t n) const { return sqlite3_bind_int64(s, i, n); }
    int operator()(double d) const { return sqlite3_bind_double(s, i, d); }
    int operator()(const std::string& t) const {
      return sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
    int operator()(const Blob& b) const {
      // An empty blob has no data pointer, which SQLite would bind as NULL.
      if (b.empty()) return sqlite3_bind_zeroblob(s, i, 0);
      return sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
    }
  };
  // The error is built at once from the statement's connection, which holds the message of the
  // failed call.
  const int rc = std::visit(Visitor{stmt, index}, v.Get());
  if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_db_handle(stmt), rc);
}

Value ReadValue(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
      return Value(static_cast<int64_t>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
      return Value(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      // The length is asked for after sqlite3_column_text, since that call may convert the text
      // and change its size. Passing it explicitly keeps any NUL bytes inside the text.
      return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
      // A zero-length blob comes back as a null pointer with size 0, which makes an empty range
      // here.
      return Value(Blob(p, p + sqlite3_column_bytes(stmt, index)));
    }
    // SQLITE_NULL ends up here and becomes the empty Value.
    default:
      return Value();
  }
}

}  // namespace detail
}  // namespace vrn::platform::mapper
