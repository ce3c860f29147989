#pragma once
// Migration files: plain SQL with marker lines.
//
//   -- +migrate Up
//   CREATE TABLE owners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
//   -- +migrate StatementBegin
//   CREATE TRIGGER ... BEGIN ...; ...; END;
//   -- +migrate StatementEnd
//   -- +migrate Down
//   DROP TABLE owners;
//
// A statement ends at a line whose last character (white space aside) is a
// semicolon; one that holds semicolons of its own stands between
// StatementBegin and StatementEnd. "-- +migrate Up notransaction" runs the
// up section outside a transaction.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::migrate {

class Error : public std::runtime_error {
 public:
  // applied: how many migrations had been applied when this one failed.
  Error(const std::string& message, int applied = 0) : std::runtime_error(message), applied_(applied) {}
  int Applied() const { return applied_; }

 private:
  int applied_;
};

struct Migration {
  std::string id;  // the file name
  std::vector<std::string> up;
  std::vector<std::string> down;
  bool upInTransaction = true;
};

// Reads one file's text; a file that cannot be read as markers and
// statements is an Error that names it.
Migration Parse(std::string id, std::string_view text);

// The order in which files run: by the number their names begin with when
// both begin with one and the numbers differ ("2_b" before "10_a"), a name
// with a number before one without, otherwise by the text.
bool Before(std::string_view a, std::string_view b);

}  // namespace vrn::platform::migrate
