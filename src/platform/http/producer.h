#pragma once
// The body of an answer made a piece at a time, as its client takes it:
// for answers too long to hold in memory (the rows of a long list) that
// need no one moment of their source, so that each piece may be read on
// its own. See Answer::Pull.

#include <cstddef>
#include <string>

namespace vrn::platform::http {

class Producer {
 public:
  virtual ~Producer() = default;
  // Appends the next piece of the body to out, of about want bytes (a
  // piece may be shorter or longer, as its items fall); false once the
  // body is complete with what was appended. What it throws ends the answer.
  virtual bool Next(std::string& out, std::size_t want) = 0;
};

}  // namespace vrn::platform::http
