/*
 * Sorts exceptions into kinds and turns any of them into a Failure. KindOf tests for a Failure,
 * then a database error, then a system error; FailureOf builds on it.
 */
#include "failure/failure.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>
#include <system_error>

namespace vrn::failure {

namespace {

// The database's result codes are its kinds; the extended codes share the
// primary code's low byte.
Kind kindOfDatabase(int code) {
  // For example, SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_FULL: return Kind::OutOfSpace;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Kind::Busy;
    default: return Kind::Internal;
  }
}

bool fullDisk(const std::error_code& code) {
  return code == std::errc::no_space_on_device || code == std::error_code(EDQUOT, std::generic_category());
}

}  // namespace

Kind KindOf(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const Failure*>(&e)) return failure->kind();
  if (const auto* database = dynamic_cast<const SQLite::Exception*>(&e)) {
    return kindOfDatabase(database->getErrorCode());
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    return fullDisk(system->code()) ? Kind::OutOfSpace : Kind::Internal;
  }
  return Kind::Internal;
}

Kind KindOf(const std::exception_ptr& e) {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!e) return Kind::Internal;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return KindOf(x);
  } catch (...) {
    return Kind::Internal;
  }
}

Failure FailureOf(const std::exception& e) {
  // Copies the Failure part, keeping kind, subject and names; other exceptions get no subject or
  // names.
  if (const auto* failure = dynamic_cast<const Failure*>(&e)) return *failure;
  return Failure(KindOf(e), e.what());
}

Failure FailureOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return FailureOf(x);
  } catch (...) {
    return Failure("an exception that is no std::exception");
  }
}

// Without a first exception the kind is Internal. Otherwise the delegated constructor copies the
// first's data, and assigning only the runtime_error base then replaces the text and leaves the
// rest.
Failure::Failure(const std::string& log, const std::exception_ptr& first)
    : Failure(first ? FailureOf(first) : Failure(log)) {
  // The text is the whole one; kind, subject and names are the first's.
  static_cast<std::runtime_error&>(*this) = std::runtime_error(log);
}

}  // namespace vrn::failure
