/*
 * Describes the task list and task item tables to the mapper, each description built once on first
 * use, and deletes the items that refer to a given row.
 */
#include "store/task_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<taskListRow>& taskListsTable() {
  static const auto t = mapper::Table<taskListRow>("TodoLists")
                            .Column("ID", &taskListRow::ID, mapper::kAutoID)
                            .Column("UserID", &taskListRow::UserID);
  return t;
}

const mapper::Table<taskItemRow>& taskItemsTable() {
  static const auto t = mapper::Table<taskItemRow>("TodoItems")
                            .Column("ID", &taskItemRow::ID, mapper::kAutoID)
                            .Column("TodoItemIndex", &taskItemRow::TodoItemIndex)
                            .Column("ListID", &taskItemRow::ListID)
                            .Column("AuthorID", &taskItemRow::AuthorID)
                            .Column("ProjectID", &taskItemRow::ProjectID)
                            .Column("Type", &taskItemRow::Type)
                            .Column("ReferenceID", &taskItemRow::ReferenceID)
                            .Column("ReferenceType", &taskItemRow::ReferenceType)
                            .Column("Deadline", &taskItemRow::Deadline)
                            .Column("CreationDate", &taskItemRow::CreationDate)
                            .Column("Done", &taskItemRow::Done);
  return t;
}

// Both conditions are needed, because cases, sequences and versions are numbered in separate
// tables: case 7 and version 7 can both exist, and only the type tells their items apart. Items go
// from the lists of all users.
void deleteTasks(mapper::Querier& q, domain::task::ReferenceType type, int64_t referenceRowID) {
  q.Delete(taskItemsTable(), {mapper::Eq("reference_type", type), mapper::Eq("reference_id", referenceRowID)});
}

}  // namespace vrn::store
