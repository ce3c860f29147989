#pragma once
// A user's task list: items that ask the user to execute a test case or
// sequence, or to test a SUT version. Assignments and the continuous-
// integration endpoint add items; executions and unassignments close them.

#include "domain/id/id.h"
#include "platform/timeutil/time.h"

#include <string>
#include <string_view>
#include <vector>

namespace vrn::domain::task {

// What an item asks of its user. The numbers are stored.
enum Type : int { Assignment = 0, SUTVersionAssignment = 1 };

// What an item refers to, by name within the item's project. The numbers are stored.
enum ReferenceType : int { Case = 0, Sequence = 1, SUTVersion = 2 };

struct ItemReference {
  std::string ID;
  ReferenceType Type = Case;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("ID", s.ID);
    v("Type", s.Type);
  }
};

struct Item {
  int Index = 0;  // with the list's owner, identifies the item in storage
  id::ActorID Author;
  id::ProjectID ProjectID;
  std::string ProjectImage;  // filled in when a list is read from storage
  task::Type Type = Assignment;
  ItemReference Reference;
  platform::timeutil::Time Deadline;  // the zero time: no deadline
  platform::timeutil::Time CreationDate;
  bool Done = false;

  void SetDone() { Done = true; }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Index", s.Index);
    v("Author", s.Author);
    v("ProjectID", s.ProjectID);
    v("ProjectImage", s.ProjectImage);
    v("Type", s.Type);
    v("Reference", s.Reference);
    v("Deadline", s.Deadline);
    v("CreationDate", s.CreationDate);
    v("Done", s.Done);
  }
};

struct List {
  std::string Username;
  std::vector<Item> Tasks;

  // Appends an open item, created now (UTC, whole seconds), numbered one
  // above the highest index in the list, so that no index repeats after
  // items were removed.
  List& AddItem(const id::ActorID& author, const id::ProjectID& project, task::Type type, ReferenceType refType,
                std::string_view refID, platform::timeutil::Time deadline);
  // Closes every open item of that project, type and reference.
  List& SetTasksToDone(const id::ProjectID& project, task::Type type, ReferenceType refType, std::string_view refID);
  // Copies of the open (undone) or closed (done) items, in list order.
  List GetTaskUndone() const;
  List GetTaskDone() const;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Username", s.Username);
    v("Tasks", s.Tasks);
  }
};

// An empty list of that user.
List NewList(std::string username);

}  // namespace vrn::domain::task
