#pragma once
// Failures of the mapper itself: a column that a table does not have, a stored
// time that cannot be read, a transaction used out of order. Errors of the
// database come through unchanged as SQLite::Exception.

#include <stdexcept>
#include <string>

namespace vrn::platform::mapper {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vrn::platform::mapper
