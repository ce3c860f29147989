#pragma once
// The errors of the stores: a store's own failures, the error of an
// operation whose transaction was rolled back, and the single-row update check.
// Each is a failure of the one vocabulary (failure/failure.h): a store
// says by its kind what it met (a test not found, a name taken, ...), and
// a store error without a kind is a failure of ours.

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure/failure.h"

namespace vrn::store {

class Error : public failure::Failure {
 public:
  using Failure::Failure;
};

// The failure of an operation and, when rolling back failed too, that
// failure as well. Its text lists them:
//   "1 error occurred:\n\t* inner\n\n"
//   "2 errors occurred:\n\t* inner\n\t* rollback\n\n"
// The errors keep their types for callers that look behind the text; the
// combined error has the kind, subject and names of the first.
class CombinedError : public failure::Failure {
 public:
  explicit CombinedError(std::vector<std::exception_ptr> errors);
  const std::vector<std::exception_ptr>& Errors() const { return errors_; }

 private:
  std::vector<std::exception_ptr> errors_;
};

// The combined text of the error messages, as CombinedError writes it.
std::string FormatErrors(const std::vector<std::string>& messages);

// A single-row update by row id must change exactly one row; any other count
// is the Error "invalid number of affected rows (%d) when updating", of the
// kind NotFound with the subject when no row changed (it went meanwhile).
void CheckSingleRowUpdate(int64_t affected, failure::Subject subject = failure::Subject::None);

}  // namespace vrn::store
