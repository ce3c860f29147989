#pragma once
// Failures of the template engine. Every message begins with "template: " and
// names where it happened: the file, line and column of a parse error; the
// template, line, column and action of an execution error.

#include <stdexcept>
#include <string>

namespace vrn::platform::tmpl {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The template text is malformed, or calls a function the set does not know.
class ParseError : public Error {
 public:
  using Error::Error;
};

// Executing failed: a missing template, a field of a null record, a bad
// argument, a failing function, or a template whose output cannot be escaped
// safely for the place where it lands.
class ExecError : public Error {
 public:
  using Error::Error;
};

}  // namespace vrn::platform::tmpl
