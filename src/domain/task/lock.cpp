/*
 * Keeps one process-wide table, created on first use, from which ListLock takes its locks by user
 * name.
 */
#include "domain/task/lock.h"

namespace vrn::domain::task {

platform::keylock::Table& ListLock::table() {
  static platform::keylock::Table t;
  return t;
}

ListLock::ListLock(std::string user) : lock_(table(), std::move(user)) {}

}  // namespace vrn::domain::task
