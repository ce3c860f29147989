#pragma once
// The rows of task lists: one todo_lists row per user whose list was saved,
// one todo_items row per task. An item refers to a test case, a test
// sequence or a SUT version by row id and reference type, so that renames
// keep it.

#include <cstdint>

#include "domain/task/task.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

struct taskListRow {
  int64_t ID = 0;
  int64_t UserID = 0;
};

struct taskItemRow {
  int64_t ID = 0;
  int TodoItemIndex = 0;  // with ListID the item's key
  int64_t ListID = 0;
  int64_t AuthorID = 0;  // a users row
  int64_t ProjectID = 0;
  int Type = 0;
  int64_t ReferenceID = 0;
  int ReferenceType = 0;  // 0 a test_cases row, 1 a test_sequences row, 2 a project_versions row
  platform::timeutil::Time Deadline;
  platform::timeutil::Time CreationDate;
  bool Done = false;
};

const platform::mapper::Table<taskListRow>& taskListsTable();
const platform::mapper::Table<taskItemRow>& taskItemsTable();

// Removes every item, open or done, that refers to the row of that type.
void deleteTasks(platform::mapper::Querier& q, domain::task::ReferenceType type, int64_t referenceRowID);

}  // namespace vrn::store
