#pragma once
// The refusals of a write that clashes with what is stored: a new name that
// another object of its kind already has, an e-mail address that another
// account holds, an edit that starts from a version that is no longer the
// newest or from a name the test no longer bears, and a sequence protocol that lists a case protocol another
// sequence protocol holds already. Callers answer them as the client's
// conflict, told apart from other failures by type.

#include <exception>
#include <optional>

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

// An edit of a test that no longer bears the name the edit read it under:
// another edit renamed it meanwhile.
class RenamedMeanwhileError : public Error {
 public:
  using Error::Error;
};

class TiedProtocolError : public Error {
 public:
  using Error::Error;
};

// A case that test sequences keep: a stored version of theirs lists it, or
// a stored run of theirs holds one of its protocols. Deleting it would
// change those records, so it stays. Sequences() names them, by name.
class CaseHeldError : public Error {
 public:
  CaseHeldError(const std::string& what, std::vector<std::string> sequences)
      : Error(what), sequences_(std::move(sequences)) {}
  const std::vector<std::string>& Sequences() const { return sequences_; }

 private:
  std::vector<std::string> sequences_;
};

// A copy of the E that e is, or that a rolled-back operation failed with;
// nullopt when it is neither.
template <class E>
std::optional<E> FailureOf(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const E*>(&e)) return *failure;
  const auto* combined = dynamic_cast<const CombinedError*>(&e);
  if (combined == nullptr || combined->Errors().empty()) return std::nullopt;
  try {
    std::rethrow_exception(combined->Errors().front());
  } catch (const E& failure) {
    return failure;
  } catch (...) {
  }
  return std::nullopt;
}

// Whether e is an E, or the combined error of a rolled-back operation that
// failed with one.
template <class E>
bool FailedWith(const std::exception& e) {
  return FailureOf<E>(e).has_value();
}

}  // namespace vrn::store
