/*
 * Adds items to a user's task list, closes them and picks out the open or closed ones. It works in
 * memory only, so the caller has to save a changed list. The two changing methods return the list
 * itself so that calls can be chained.
 */
#include "domain/task/task.h"

#include <algorithm>
#include <iterator>

namespace vrn::domain::task {
namespace {

List withItems(const List& list, bool done) {
  // The copied items keep their Index, so they still identify the stored ones.
  List out{list.Username, {}};
  std::copy_if(list.Tasks.begin(), list.Tasks.end(), std::back_inserter(out.Tasks),
               [done](const Item& i) { return i.Done == done; });
  return out;
}

}  // namespace

List& List::AddItem(const id::ActorID& author, const id::ProjectID& project, task::Type type, ReferenceType refType,
                    std::string_view refID, platform::timeutil::Time deadline) {
  int index = 0;
  // An empty list starts at 0. With indexes 0 and 2 the next is 3, where the item count would
  // repeat 2.
  for (const Item& i : Tasks) index = std::max(index, i.Index + 1);
  Item item;
  item.Index = index;
  item.Author = author;
  item.ProjectID = project;
  item.Type = type;
  item.Reference = ItemReference{std::string(refID), refType};
  item.Deadline = deadline;
  item.CreationDate = platform::timeutil::Time::NowRoundedToSecond().UTC();
  Tasks.push_back(std::move(item));
  return *this;
}

List& List::SetTasksToDone(const id::ProjectID& project, task::Type type, ReferenceType refType,
                           std::string_view refID) {
  for (Item& i : Tasks) {
    // All four values have to match, as a case and a sequence may share a name.
    if (!i.Done && i.ProjectID == project && i.Type == type && i.Reference.Type == refType && i.Reference.ID == refID) {
      i.SetDone();
    }
  }
  return *this;
}

List List::GetTaskUndone() const { return withItems(*this, false); }
List List::GetTaskDone() const { return withItems(*this, true); }

List NewList(std::string username) { return List{std::move(username), {}}; }

}  // namespace vrn::domain::task
