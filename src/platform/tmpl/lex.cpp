/*
 * Splits template source into tokens in one forward pass. lexText looks for the next "{{" and
 * emits the text before it, then lexInsideAction emits the tokens of the action up to its "}}"; a
 * comment is skipped without a token. The methods share pos_, the next character to read, and
 * tokens_, to which emit appends. The first error throws a ParseError, so no partial list is
 * returned, and Where and Locate turn its offset into a line and column.
 */
#include "platform/tmpl/lex.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "platform/text/text.h"
#include "platform/tmpl/error.h"

namespace vrn::platform::tmpl::detail {
namespace {

constexpr std::string_view kLeft = "{{";
constexpr std::string_view kRight = "}}";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Letters outside ASCII are taken as letters: identifiers may be any UTF-8 text.
bool isAlphaNumeric(char c) {
  return c == '_' || isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// "true" and "false" share one token type, so only the token's text tells them apart.
const std::map<std::string_view, Tok>& keywords() {
  static const std::map<std::string_view, Tok> k{
      {"block", Tok::Block}, {"break", Tok::Break}, {"continue", Tok::Continue}, {"define", Tok::Define},
      {"else", Tok::Else},   {"end", Tok::End},     {"if", Tok::If},             {"range", Tok::Range},
      {"template", Tok::Template}, {"with", Tok::With}, {"nil", Tok::Nil},
      {"true", Tok::Bool},   {"false", Tok::Bool},
  };
  return k;
}

class Lexer {
 public:
  Lexer(std::string_view file, std::string_view text) : file_(file), text_(text) {}

  std::vector<Token> Run() {
    while (lexText()) {
    }
    emit(Tok::Eof, text_.size(), text_.size());
    return std::move(tokens_);
  }

 private:
  [[noreturn]] void fail(std::size_t pos, const std::string& msg) const {
    throw ParseError(fmt::format("template: {}: {}", Where(file_, text_, static_cast<uint32_t>(pos)), msg));
  }
  void emit(Tok t, std::size_t start, std::size_t end) {
    tokens_.push_back({t, static_cast<uint32_t>(start), text_.substr(start, end - start)});
  }
  bool startsWith(std::size_t pos, std::string_view s) const { return text_.substr(pos).starts_with(s); }
  // Past the end this gives a null character, so look-ahead needs no bounds check. Where a real
  // null in the text matters, the callers compare pos_ with the size as well.
  char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

  // A right delimiter, possibly with its trim marker: " -}}" or "}}".
  bool atRightDelim(std::size_t pos, bool& trim) const {
    // The order of the tests matters: the first two prove that pos + 2 is still within the text,
    // and substr throws for a start beyond it.
    trim = isSpace(at(pos)) && at(pos + 1) == '-' && startsWith(pos + 2, kRight);
    return trim || startsWith(pos, kRight);
  }

  // Text up to the next action; false at the end of the input.
  bool lexText() {
    const std::size_t x = text_.find(kLeft, pos_);
    if (x == std::string_view::npos) {
      if (pos_ < text_.size()) emit(Tok::Text, pos_, text_.size());
      pos_ = text_.size();
      return false;
    }
    // The '-' trims only with a space after it: "{{- 3}}" trims, while "{{-3}}" holds the number
    // -3.
    const bool trim = at(x + 2) == '-' && isSpace(at(x + 3));
    std::size_t end = x;
    if (trim)
      while (end > pos_ && isSpace(text_[end - 1])) --end;
    if (end > pos_) emit(Tok::Text, pos_, end);
    pos_ = x + kLeft.size() + (trim ? 2 : 0);
    if (startsWith(pos_, "/*")) {
      lexComment(x);
    } else {
      emit(Tok::LeftDelim, x, x + kLeft.size());
      lexInsideAction();
    }
    return true;
  }

  void skipSpaceAfterTrim() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  void lexComment(std::size_t start) {
    const std::size_t close = text_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) fail(start, "unclosed comment");
    pos_ = close + 2;
    bool trim = false;
    if (!atRightDelim(pos_, trim)) fail(start, "comment ends before closing delimiter");
    pos_ += kRight.size() + (trim ? 2 : 0);
    if (trim) skipSpaceAfterTrim();
  }

  void lexInsideAction() {
    int parenDepth = 0;
    for (;;) {
      bool trim = false;
      // This comes before the space case because lexSpace stops short of " -}}", and only this
      // branch moves past it.
      if (atRightDelim(pos_, trim)) {
        if (parenDepth != 0) fail(pos_, "unclosed left paren");
        const std::size_t start = pos_ + (trim ? 2 : 0);
        emit(Tok::RightDelim, start, start + kRight.size());
        pos_ = start + kRight.size();
        if (trim) skipSpaceAfterTrim();
        return;
      }
      if (pos_ >= text_.size()) fail(pos_, "unclosed action");
      const std::size_t start = pos_;
      const char c = text_[pos_];
      if (isSpace(c)) {
        lexSpace();
      } else if (c == '=') {
        emit(Tok::Assign, start, ++pos_);
      } else if (c == ':') {
        if (at(pos_ + 1) != '=') fail(pos_, "expected :=");
        pos_ += 2;
        emit(Tok::Declare, start, pos_);
      } else if (c == '|') {
        emit(Tok::Pipe, start, ++pos_);
      } else if (c == '"') {
        lexQuote('"', Tok::String, "unterminated quoted string");
      } else if (c == '\'') {
        lexQuote('\'', Tok::CharConstant, "unterminated character constant");
      } else if (c == '`') {
        const std::size_t close = text_.find('`', pos_ + 1);
        if (close == std::string_view::npos) fail(start, "unterminated raw quoted string");
        pos_ = close + 1;
        emit(Tok::RawString, start, pos_);
      } else if (c == '$') {
        ++pos_;
        // A "$" alone is a variable too: lexWord then finds no further letters and emits just "$".
        lexWord(Tok::Variable, start);
      } else if (c == '.' && !isDigit(at(pos_ + 1))) {
        // A '.' before a digit is left to lexNumber, so ".5" is a number, ".x" a field and a lone
        // "." the dot.
        ++pos_;
        if (isAlphaNumeric(at(pos_))) {
          lexWord(Tok::Field, start);
        } else {
          checkTerminator();
          emit(Tok::Dot, start, pos_);
        }
      } else if (c == '.' || c == '+' || c == '-' || isDigit(c)) {
        lexNumber();
      } else if (isAlphaNumeric(c)) {
        lexWord(Tok::Identifier, start);
      } else if (c == '(') {
        ++parenDepth;
        emit(Tok::LeftParen, start, ++pos_);
      } else if (c == ')') {
        if (--parenDepth < 0) fail(pos_, "unexpected right paren");
        emit(Tok::RightParen, start, ++pos_);
      } else if (c > ' ' && c < 0x7f) {
        // Other printable ASCII, such as ',', is passed on as Char. Bytes from 0x80 up were taken
        // as letters above, so only control characters are left to fail.
        emit(Tok::Char, start, ++pos_);
      } else {
        fail(pos_, fmt::format("unrecognized character in action: {}", text::Quote(text_.substr(pos_, 1))));
      }
    }
  }

  // A run of spaces; a space that begins a " -}}" belongs to the delimiter.
  void lexSpace() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isSpace(text_[pos_])) {
      bool trim = false;
      // With two spaces before "-}}" the first becomes the Space token and the second stays with
      // the delimiter.
      if (atRightDelim(pos_, trim) && trim) break;
      ++pos_;
    }
    if (pos_ > start) emit(Tok::Space, start, pos_);
  }

  void lexQuote(char quote, Tok t, const char* unterminated) {
    const std::size_t start = pos_++;
    for (;;) {
      const char c = at(pos_);
      if (pos_ >= text_.size() || c == '\n') fail(start, unterminated);
      ++pos_;
      // The character after a backslash is skipped unread, so \" does not end the string. The
      // escape stays in the token as written.
      if (c == '\\') {
        if (pos_ >= text_.size() || text_[pos_] == '\n') fail(start, unterminated);
        ++pos_;
      } else if (c == quote) {
        break;
      }
    }
    emit(t, start, pos_);
  }

  // A word has to end at a separator. '.' is one, so ".a.b" gives two fields; '=' is not, so
  // "$x=1" fails while "$x = 1" passes.
  void checkTerminator() const {
    const char c = at(pos_);
    if (pos_ >= text_.size() || isSpace(c) || c == '.' || c == ',' || c == '|' || c == ':' || c == ')' ||
        c == '(' || c == '}')
      return;
    fail(pos_, fmt::format("bad character {}", text::Quote(text_.substr(pos_, 1))));
  }

  // An identifier, field or variable whose first character is at start.
  void lexWord(Tok t, std::size_t start) {
    while (pos_ < text_.size() && isAlphaNumeric(text_[pos_])) ++pos_;
    checkTerminator();
    // Only bare words can be keywords: ".end" stays a field and "$if" a variable.
    if (t == Tok::Identifier) {
      const auto word = text_.substr(start, pos_ - start);
      if (auto it = keywords().find(word); it != keywords().end()) t = it->second;
    }
    emit(t, start, pos_);
  }

  void acceptRun(std::string_view chars) {
    while (pos_ < text_.size() && chars.find(text_[pos_]) != std::string_view::npos) ++pos_;
  }
  bool accept(std::string_view chars) {
    if (pos_ < text_.size() && chars.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }

  void lexNumber() {
    const std::size_t start = pos_;
    accept("+-");
    std::string_view digits = "0123456789_";
    bool decimal = true;
    // A base prefix swaps the digit set and rules out a fraction and an exponent, so "0x1.8" stops
    // at the '.' and fails below.
    if (accept("0")) {
      if (accept("xX")) {
        digits = "0123456789abcdefABCDEF_", decimal = false;
      } else if (accept("oO")) {
        digits = "01234567_", decimal = false;
      } else if (accept("bB")) {
        digits = "01_", decimal = false;
      }
    }
    acceptRun(digits);
    if (decimal && accept(".")) acceptRun(digits);
    if (decimal && accept("eE")) {
      accept("+-");
      acceptRun("0123456789_");
    }
    if (isAlphaNumeric(at(pos_)) || at(pos_) == '.') {
      // Takes in the offending character so that the message shows it: for "12a" it quotes all
      // three.
      ++pos_;
      fail(start, fmt::format("bad number syntax: {}", text::Quote(text_.substr(start, pos_ - start))));
    }
    emit(Tok::Number, start, pos_);
  }

  std::string_view file_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

Location Locate(std::string_view text, uint32_t pos) {
  pos = std::min<uint32_t>(pos, static_cast<uint32_t>(text.size()));
  const auto before = text.substr(0, pos);
  const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  const auto nl = before.rfind('\n');
  const int column = static_cast<int>(nl == std::string_view::npos ? pos + 1 : pos - nl);
  return {line, column};
}

std::string Where(std::string_view file, std::string_view text, uint32_t pos) {
  const auto [line, column] = Locate(text, pos);
  return fmt::format("{}:{}:{}", file, line, column);
}

std::vector<Token> Lex(std::string_view file, std::string_view text) { return Lexer(file, text).Run(); }

}  // namespace vrn::platform::tmpl::detail
