/*
 * Splits a migration script into its Up and Down statements and defines the order of migration
 * ids. Run feeds the text line by line either to marker, which switches section or block state, or
 * to sqlLine, which gathers SQL in a buffer. flush moves a finished statement from the buffer to
 * the current section. Errors name the migration and the line reached.
 */
#include "platform/migrate/migration.h"

#include <fmt/format.h>

namespace vrn::platform::migrate {
namespace {

constexpr std::string_view kMarker = "-- +migrate ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string_view leadingDigits(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return s.substr(0, n);
}

// Compares two decimal numbers of any length; negative, 0 or positive.
int compareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // With leading zeros gone, the longer number is the larger, and equal lengths compare digit by
  // digit. "007" against "10" becomes "7" against "10", so it is smaller. No integer conversion
  // means no overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Good for one Run, which moves the result out. section_ points into m_, so a copied or moved
// parser would still write to the old one.
class Parser {
 public:
  explicit Parser(std::string id) { m_.id = std::move(id); }

  Migration Run(std::string_view text) {
    std::size_t lineNo = 0;
    while (!text.empty()) {
      const std::size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
      ++lineNo;
      line_ = lineNo;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view t = trim(line);
      // Tested on the trimmed line, so markers may be indented, and they are recognised inside a
      // StatementBegin block too.
      if (t.substr(0, kMarker.size()) == kMarker) {
        marker(t.substr(kMarker.size()));
      } else {
        sqlLine(line, t);
      }
    }
    if (inBlock_) fail("StatementBegin without StatementEnd");
    if (!trim(buffer_).empty()) fail("statement without a closing semicolon at the end of the file");
    if (section_ == nullptr) fail("no Up or Down marker");
    return std::move(m_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw Error(fmt::format("migration {}, line {}: {}", m_.id, line_, what));
  }

  void marker(std::string_view rest) {
    const auto w = words(rest);
    if (w.empty()) fail("marker without a command");
    const std::string_view cmd = w[0];
    if (cmd == "Up" || cmd == "Down") {
      if (inBlock_) fail("section marker inside StatementBegin");
      if (!trim(buffer_).empty()) fail("statement without a closing semicolon before the marker");
      // A section may appear more than once; its later statements are appended to the same list.
      section_ = cmd == "Up" ? &m_.up : &m_.down;
      for (std::size_t i = 1; i < w.size(); ++i) {
        // The option is accepted on Down as well, but only Up records it.
        if (w[i] == "notransaction" && cmd == "Up") {
          m_.upInTransaction = false;
        } else if (w[i] != "notransaction") {
          fail(fmt::format("unknown option {}", w[i]));
        }
      }
    } else if (cmd == "StatementBegin") {
      if (section_ == nullptr) fail("StatementBegin outside an Up or Down section");
      if (inBlock_) fail("StatementBegin inside StatementBegin");
      if (!trim(buffer_).empty()) fail("statement without a closing semicolon before StatementBegin");
      buffer_.clear();
      inBlock_ = true;
    } else if (cmd == "StatementEnd") {
      if (!inBlock_) fail("StatementEnd without StatementBegin");
      inBlock_ = false;
      flush();
    } else {
      fail(fmt::format("unknown command {}", cmd));
    }
  }

  void sqlLine(std::string_view line, std::string_view trimmed) {
    const bool comment = trimmed.substr(0, 2) == "--";
    // Blank lines and comments are dropped only between statements. Once a statement has begun, or
    // inside a block, they are kept as part of its text.
    if (!inBlock_ && buffer_.empty() && (trimmed.empty() || comment)) return;
    if (section_ == nullptr) fail("SQL before the first Up or Down marker");
    buffer_.append(line);
    buffer_.push_back('\n');
    // Outside a block, a statement ends only where a semicolon is the last character of a line
    // that is not a comment. "a; b;" on one line is stored as one entry, and "a; -- note" stays
    // open.
    if (!inBlock_ && !comment && !trimmed.empty() && trimmed.back() == ';') flush();
  }

  void flush() {
    const std::string_view s = trim(buffer_);
    // section_ is set whenever this runs, as both sqlLine and StatementBegin fail without a
    // section. A block with only blanks adds nothing.
    if (!s.empty()) section_->emplace_back(s);
    buffer_.clear();
  }

  Migration m_;
  std::vector<std::string>* section_ = nullptr;
  std::string buffer_;
  bool inBlock_ = false;
  std::size_t line_ = 0;
};

}  // namespace

Migration Parse(std::string id, std::string_view text) { return Parser(std::move(id)).Run(text); }

// Orders by leading number first, so "2_b" comes before "10_a", and numbered ids come before the
// rest. Equal numbers fall back to plain text order, which puts "01_a" before "1_a" and keeps
// distinct ids from tying.
bool Before(std::string_view a, std::string_view b) {
  const std::string_view na = leadingDigits(a);
  const std::string_view nb = leadingDigits(b);
  if (!na.empty() && !nb.empty()) {
    if (const int c = compareNumbers(na, nb); c != 0) return c < 0;
  } else if (na.empty() != nb.empty()) {
    return !na.empty();
  }
  return a < b;
}

}  // namespace vrn::platform::migrate
