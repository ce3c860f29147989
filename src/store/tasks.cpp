/*
 * Stores users' task lists, reads them back and finds the users with open tasks for a test. Saving
 * turns the names in an item into row ids, and reading joins those ids back to names, so a list
 * shows the current names after a rename. Each public method opens one transaction and hands its
 * querier to the helpers, which do the work. Saving merges into what is stored: new indexes are
 * inserted, known ones only have their done flag updated, and nothing is deleted.
 */
#include "store/tasks.h"

#include <fmt/format.h>

#include <set>

#include "platform/text/text.h"
#include "store/case_rows.h"
#include "store/errors.h"
#include "store/owner_rows.h"
#include "store/project_rows.h"
#include "store/sequence_rows.h"
#include "store/storeuploads/storeuploads.h"
#include "store/sut_version_rows.h"
#include "store/task_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::task::Item;
using domain::task::List;

namespace {

// An item as Get reads it, with the names of the rows it refers to.
struct taskItemView {
  int TodoItemIndex = 0;
  int Type = 0;
  int ReferenceType = 0;
  platform::timeutil::Time Deadline;
  platform::timeutil::Time CreationDate;
  bool Done = false;
  std::string ProjectName;
  std::string ProjectImage;
  std::string OwnerName;
  std::string AuthorName;
  std::string ReferenceName;
};

// Describes the result columns of the query in readList, not a table of its own; the aliases
// there, such as project_name, have to match the columns registered here.
const mapper::Table<taskItemView>& taskItemViewTable() {
  static const auto t = mapper::Table<taskItemView>("TaskItemView")
                            .Column("TodoItemIndex", &taskItemView::TodoItemIndex)
                            .Column("Type", &taskItemView::Type)
                            .Column("ReferenceType", &taskItemView::ReferenceType)
                            .Column("Deadline", &taskItemView::Deadline)
                            .Column("CreationDate", &taskItemView::CreationDate)
                            .Column("Done", &taskItemView::Done)
                            .Column("ProjectName", &taskItemView::ProjectName)
                            .Column("ProjectImage", &taskItemView::ProjectImage)
                            .Column("OwnerName", &taskItemView::OwnerName)
                            .Column("AuthorName", &taskItemView::AuthorName)
                            .Column("ReferenceName", &taskItemView::ReferenceName);
  return t;
}

// The row id of what a new item refers to, in the item's project.
int64_t referenceRowID(mapper::Querier& q, const Item& item, int64_t projectRowID) {
  // Cases and sequences are looked up by a TestID, whose last argument tells the two apart; a
  // version is looked up by name under the project's row id.
  switch (item.Reference.Type) {
    case domain::task::Case:
      return lookupCaseRowID(q, domain::id::TestID(item.ProjectID, item.Reference.ID, true));
    case domain::task::Sequence:
      return lookupSequenceRowID(q, domain::id::TestID(item.ProjectID, item.Reference.ID, false));
    case domain::task::SUTVersion:
      return lookupSUTVersionRowID(q, projectRowID, item.Reference.ID);
  }
  throw Error(fmt::format("no reference type with the id {}", static_cast<int>(item.Reference.Type)));
}

taskItemRow newItemRow(mapper::Querier& q, const Item& item, int64_t listRowID) {
  taskItemRow row;
  row.TodoItemIndex = item.Index;
  row.ListID = listRowID;
  row.AuthorID = lookupUserRowIDForUser(q, item.Author.Actor());
  row.ProjectID = lookupProjectRowID(q, item.ProjectID);
  row.Type = item.Type;
  // Needs row.ProjectID, so the project has to be resolved first.
  row.ReferenceID = referenceRowID(q, item, row.ProjectID);
  row.ReferenceType = item.Reference.Type;
  row.Deadline = item.Deadline;
  row.CreationDate = item.CreationDate;
  row.Done = item.Done;
  return row;
}

void saveList(mapper::Querier& q, const List& list) {
  const int64_t userRowID = lookupUserRowIDForUser(q, list.Username);
  // A user's list row is made on the first save, even when the list has no tasks; Insert fills in
  // the ID that the items below refer to.
  auto listRow = q.Get(taskListsTable(), {mapper::Eq("user_id", userRowID)});
  if (!listRow) {
    listRow = taskListRow{0, userRowID};
    q.Insert(taskListsTable(), *listRow);
  }
  std::set<int> indexes;
  for (const Item& item : list.Tasks) {
    // Without this check, the second of two new items with index 3 would find the row just
    // inserted for the first, change only its done flag and be lost without an error.
    if (!indexes.insert(item.Index).second) {
      throw Error(fmt::format("the task list of {} holds the index {} twice", platform::text::Quote(list.Username),
                              item.Index));
    }
    auto stored =
        q.Get(taskItemsTable(), {mapper::Eq("list_id", listRow->ID), mapper::Eq("todo_item_index", item.Index)});
    if (stored) {
      // For a stored item only the done flag is taken over; a changed deadline or reference in the
      // given list has no effect. Stored items that the list leaves out stay: with 0, 1 and 2
      // stored, saving a list of just item 1 touches neither 0 nor 2.
      stored->Done = item.Done;
      CheckSingleRowUpdate(q.UpdateByID(taskItemsTable(), *stored, mapper::OnlyColumns({"done"})));
    } else {
      taskItemRow row = newItemRow(q, item, listRow->ID);
      q.Insert(taskItemsTable(), row);
    }
  }
}

// The row holds types as plain integers, which are cast back without a range check, and names,
// from which the actor and project ids are built anew.
Item itemFromView(const taskItemView& v) {
  Item item;
  item.Index = v.TodoItemIndex;
  item.Author = domain::id::ActorID(v.AuthorName);
  item.ProjectID = domain::id::ProjectID(domain::id::ActorID(v.OwnerName), v.ProjectName);
  item.ProjectImage = storeuploads::GetProjectImagePath(v.ProjectImage);
  item.Type = static_cast<domain::task::Type>(v.Type);
  item.Reference = {v.ReferenceName, static_cast<domain::task::ReferenceType>(v.ReferenceType)};
  item.Deadline = v.Deadline;
  item.CreationDate = v.CreationDate;
  item.Done = v.Done;
  return item;
}

// A user who has never saved a list gets an empty one, and no row is made for it. In the query
// each left join is tied to one reference type, so at most one of c, s and v is present for an
// item and COALESCE picks its name.
List readList(mapper::Querier& q, const std::string& user) {
  const int64_t userRowID = lookupUserRowIDForUser(q, user);
  List list = domain::task::NewList(user);
  const auto listRow = q.Get(taskListsTable(), {mapper::Eq("user_id", userRowID)});
  if (!listRow) return list;
  // The inner joins and the last condition leave out items whose rows are gone.
  for (const auto& v : q.QueryRows(taskItemViewTable(),
                                   "SELECT i.todo_item_index, i.type, i.reference_type, i.deadline, i.creation_date, "
                                   "i.done, p.name AS project_name, p.image AS project_image, o.name AS owner_name, "
                                   "a.name AS author_name, COALESCE(c.name, s.name, v.name) AS reference_name "
                                   "FROM todo_items i "
                                   "JOIN projects p ON p.id = i.project_id "
                                   "JOIN owners o ON o.id = p.owner_id "
                                   "JOIN users a ON a.id = i.author_id "
                                   "LEFT JOIN test_cases c ON i.reference_type = 0 AND c.id = i.reference_id "
                                   "LEFT JOIN test_sequences s ON i.reference_type = 1 AND s.id = i.reference_id "
                                   "LEFT JOIN project_versions v ON i.reference_type = 2 AND v.id = i.reference_id "
                                   "WHERE i.list_id = ? AND COALESCE(c.id, s.id, v.id) IS NOT NULL "
                                   "ORDER BY i.todo_item_index DESC",
                                   {listRow->ID})) {
    // Rows arrive by descending index, so the highest index comes first in Tasks.
    list.Tasks.push_back(itemFromView(v));
  }
  return list;
}

}  // namespace

void TaskSQL::Add(const List& list) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveList(q, list); });
}

void TaskSQL::AddLists(const std::vector<List>& lists) const {
  // One transaction spans all the lists, so they are committed together or not at all.
  InTransaction(*e_, [&](mapper::Querier& q) {
    for (const List& list : lists) saveList(q, list);
  });
}

List TaskSQL::Get(const std::string& user) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) { return readList(q, user); });
}

std::vector<domain::user::User> TaskSQL::GetAssigneesForTest(const domain::id::TestID& test) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    std::vector<domain::user::User> users;
    int64_t testRowID = 0;
    if (test.IsCase()) {
      testRowID = lookupCaseRowID(q, test);
    } else {
      const auto row = getSequenceRowByTestID(q, test);
      // A sequence that has no row yields an empty result; for a case, the outcome is left to
      // lookupCaseRowID.
      if (!row) return users;
      testRowID = row->Id;
    }
    const auto& t = usersTable();
    // Selecting users by IN, rather than joining them to the items, returns a user once even when
    // two open items in the list refer to the test. Finished items don't count, so a user whose
    // only item for it is done is left out. The type is matched along with the id, as a case and a
    // sequence can share a row id.
    for (const auto& row :
         q.QueryRows(t,
                     "SELECT " + t.SelectList() + " FROM " + t.QuotedName() +
                         " WHERE id IN (SELECT l.user_id FROM todo_items i JOIN todo_lists l ON l.id = i.list_id "
                         "WHERE i.reference_type = ? AND i.reference_id = ? AND i.done = 0) ORDER BY name",
                     {test.IsCase() ? domain::task::Case : domain::task::Sequence, testRowID})) {
      users.push_back(userFromRow(row));
    }
    return users;
  });
}

}  // namespace vrn::store
