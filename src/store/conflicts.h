#pragma once
// The refusals of a write that clashes with what is stored: a new name that
// another object of its kind already has, an e-mail address that another
// account holds, an edit that starts from a version that is no longer the
// newest, and a sequence protocol that lists a case protocol another
// sequence protocol holds already. Callers answer them as the client's
// conflict, told apart from other failures by type.

#include <exception>

#include "store/errors.h"

namespace vrn::store {

class NameTakenError : public Error {
 public:
  using Error::Error;
};

class EmailTakenError : public Error {
 public:
  using Error::Error;
};

class StaleVersionError : public Error {
 public:
  using Error::Error;
};

class TiedProtocolError : public Error {
 public:
  using Error::Error;
};

// Whether e is an E, or the combined error of a rolled-back operation that
// failed with one.
template <class E>
bool FailedWith(const std::exception& e) {
  if (dynamic_cast<const E*>(&e) != nullptr) return true;
  const auto* combined = dynamic_cast<const CombinedError*>(&e);
  if (combined == nullptr || combined->Errors().empty()) return false;
  try {
    std::rethrow_exception(combined->Errors().front());
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace vrn::store
