#pragma once
// The failure of an operation that must reach one stored object and finds
// none: deleting or renaming a test that is not stored, updating a comment
// that is gone, reading a protocol number that no protocol bears. Callers
// that answer "not found" tell it apart from other failures by its type.

#include <exception>

#include "store/errors.h"

namespace vrn::store {

class NotFoundError : public Error {
 public:
  using Error::Error;
};

// Whether e is a NotFoundError, or the combined error of a rolled-back
// operation that failed with one.
bool IsNotFound(const std::exception& e);

}  // namespace vrn::store
