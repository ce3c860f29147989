#pragma once
// The value of one setting: it parses texts into the variable it fills and
// prints that variable back as text. Sources write settings only through it.

#include <any>
#include <stdexcept>
#include <string>

namespace vrn::varik {

// A failure of the settings library: a rejected text, a source that cannot
// read what it holds.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  virtual ~Value() = default;
  // Parses the text into the variable; throws Error naming the text when the
  // text is rejected (the variable may still change, see values.h).
  virtual void Set(const std::string& text) = 0;
  virtual std::string String() const = 0;
};

// A value that may stand on the command line without a text: alone it means true.
class BoolFlag {
 public:
  virtual ~BoolFlag() = default;
  virtual bool IsBoolFlag() const = 0;
};

// A value whose variable can be read back without going through its text.
class Getter : public Value {
 public:
  virtual std::any Get() const = 0;
};

}  // namespace vrn::varik
