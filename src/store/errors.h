#pragma once
// The errors of the stores: a store's own failures, the error of an
// operation whose transaction was rolled back, and the single-row update check.

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrn::store {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure of an operation and, when rolling back failed too, that
// failure as well. Its text lists them:
//   "1 error occurred:\n\t* inner\n\n"
//   "2 errors occurred:\n\t* inner\n\t* rollback\n\n"
// The errors keep their types for callers that look behind the text.
class CombinedError : public std::runtime_error {
 public:
  explicit CombinedError(std::vector<std::exception_ptr> errors);
  const std::vector<std::exception_ptr>& Errors() const { return errors_; }

 private:
  std::vector<std::exception_ptr> errors_;
};

// The combined text of the error messages, as CombinedError writes it.
std::string FormatErrors(const std::vector<std::string>& messages);

// A single-row update by row id must change exactly one row; any other count
// is the Error "invalid number of affected rows (%d) when updating".
void CheckSingleRowUpdate(int64_t affected);

}  // namespace vrn::store
