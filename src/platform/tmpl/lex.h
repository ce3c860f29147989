#pragma once
// Splits template text into tokens: text between actions, and the words of
// each action. Trim markers ("{{- " and " -}}") are applied here, comments are
// dropped here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::tmpl::detail {

enum class Tok : uint8_t {
  Eof,
  Text,
  LeftDelim,
  RightDelim,
  Space,
  Pipe,
  LeftParen,
  RightParen,
  Declare,  // :=
  Assign,   // =
  Char,     // any other printable character, such as ','
  Field,    // .Name
  Variable, // $ or $name
  Identifier,
  String,     // "quoted", still with its quotes
  RawString,  // `raw`, still with its quotes
  Number,
  CharConstant,  // 'x'
  Bool,
  Nil,
  Dot,
  // keywords
  Block,
  Break,
  Continue,
  Define,
  Else,
  End,
  If,
  Range,
  Template,
  With,
};

struct Token {
  Tok type;
  uint32_t pos;
  std::string_view val;
};

// The 1-based line and column of a byte offset.
struct Location {
  int line;
  int column;
};
Location Locate(std::string_view text, uint32_t pos);
// "file:line:column"
std::string Where(std::string_view file, std::string_view text, uint32_t pos);

// Throws ParseError naming the file, line and column.
std::vector<Token> Lex(std::string_view file, std::string_view text);

}  // namespace vrn::platform::tmpl::detail
