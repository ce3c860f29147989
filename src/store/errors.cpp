/*
 * Builds the errors that stores throw. A CombinedError is made from a list of exceptions, which is
 * first flattened so that a nested combined error is replaced by its parts; its text, its cause
 * and the list it keeps come from the flat list. Exceptions are held as pointers, and rethrowing
 * them is how their type and message are read.
 */
#include "store/errors.h"

#include <fmt/format.h>

namespace vrn::store {
namespace {

// Nested combined errors are listed as their parts, so that an operation
// that fails inside another is not wrapped twice.
void flatten(const std::exception_ptr& e, std::vector<std::exception_ptr>& out) {
  try {
    // e must not be null, as rethrowing a null pointer is undefined.
    std::rethrow_exception(e);
  } catch (const CombinedError& c) {
    for (const auto& inner : c.Errors()) flatten(inner, out);
  } catch (...) {
    out.push_back(e);
  }
}

std::vector<std::exception_ptr> flattened(const std::vector<std::exception_ptr>& errors) {
  std::vector<std::exception_ptr> out;
  for (const auto& e : errors) flatten(e, out);
  return out;
}

std::string messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string textOf(const std::vector<std::exception_ptr>& errors) {
  std::vector<std::string> messages;
  for (const auto& e : errors) messages.push_back(messageOf(e));
  return FormatErrors(messages);
}

}  // namespace

// Base and member each flatten the parameter themselves, because the base is built before errors_
// exists. With an empty list the cause is null and the text counts 0 errors.
CombinedError::CombinedError(std::vector<std::exception_ptr> errors)
    : Failure(textOf(flattened(errors)), flattened(errors).empty() ? nullptr : flattened(errors).front()),
      errors_(flattened(errors)) {}

std::string FormatErrors(const std::vector<std::string>& messages) {
  if (messages.size() == 1) return fmt::format("1 error occurred:\n\t* {}\n\n", messages[0]);
  std::string list;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) list += "\n\t";
    list += "* " + messages[i];
  }
  return fmt::format("{} errors occurred:\n\t{}\n\n", messages.size(), list);
}

void CheckSingleRowUpdate(int64_t affected, failure::Subject subject) {
  if (affected == 1) return;
  const std::string text = fmt::format("invalid number of affected rows ({}) when updating", affected);
  // Without a subject, zero rows give the plain Error too, like a count of 2 or more.
  if (affected == 0 && subject != failure::Subject::None) throw Error(failure::Kind::NotFound, text, subject);
  throw Error(text);
}

}  // namespace vrn::store
