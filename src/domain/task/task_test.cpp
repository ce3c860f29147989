/*
 * Checks the task list: how items are added and numbered, which of them a close reaches, how open
 * and done items are split off, and the JSON form. Each test builds its own list through chained
 * AddItem calls and compares whole lists with helpers that pull one field out of every item. The
 * shared ids are constants, so the tests do not depend on each other.
 */
#include "domain/task/task.h"

#include <gtest/gtest.h>

#include "platform/jsonform/jsonform.h"

namespace vrn::domain::task {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

const id::ActorID kAuthor("manager");
const id::ProjectID kHere(id::ActorID("o"), "Here");
const id::ProjectID kThere(id::ActorID("o"), "There");

std::vector<int> indexes(const List& l) {
  std::vector<int> out;
  for (const Item& i : l.Tasks) out.push_back(i.Index);
  return out;
}

std::vector<bool> done(const List& l) {
  std::vector<bool> out;
  for (const Item& i : l.Tasks) out.push_back(i.Done);
  return out;
}

TEST(AddItem, AppendsOpenItemsWithFreshIndexes) {
  List l = NewList("tester");
  l.AddItem(kAuthor, kHere, Assignment, Case, "Login", {})
      .AddItem(kAuthor, kHere, Assignment, Sequence, "Flow", {})
      .AddItem(kAuthor, kHere, SUTVersionAssignment, SUTVersion, "1.0", {});
  EXPECT_EQ(indexes(l), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(done(l), (std::vector<bool>{false, false, false}));
  const Item& first = l.Tasks[0];
  EXPECT_EQ(first.Author, kAuthor);
  EXPECT_EQ(first.ProjectID, kHere);
  EXPECT_EQ(first.Reference.ID, "Login");
  EXPECT_TRUE(first.ProjectImage.empty());
  EXPECT_TRUE(first.Deadline.IsZero());
  EXPECT_EQ(first.CreationDate.Offset(), 0);
  EXPECT_EQ(first.CreationDate.Nanosecond(), 0);
  EXPECT_FALSE(first.CreationDate.IsZero());

  // After the item with index 1 was removed, a new one must not take index 2 again.
  l.Tasks.erase(l.Tasks.begin() + 1);
  // Two items are left, so an index taken from the list's size would be 2, which the last one
  // already has. The expected 3 is one above the highest index left.
  l.AddItem(kAuthor, kHere, Assignment, Case, "Other", {});
  EXPECT_EQ(indexes(l), (std::vector<int>{0, 2, 3}));
}

TEST(SetTasksToDone, ClosesOnlyItemsOfTheSameProjectTypeAndReference) {
  // The items at indexes 1 to 4 each differ from the target in exactly one of reference type,
  // project, reference ID and task type. A comparison that skipped one of these would close one of
  // them.
  List l = NewList("tester");
  l.AddItem(kAuthor, kHere, Assignment, Case, "Login", {})       // closed
      .AddItem(kAuthor, kHere, Assignment, Sequence, "Login", {})  // a sequence of that name
      .AddItem(kAuthor, kThere, Assignment, Case, "Login", {})     // another project
      .AddItem(kAuthor, kHere, Assignment, Case, "login", {})      // another name
      .AddItem(kAuthor, kHere, SUTVersionAssignment, Case, "Login", {})
      .AddItem(kAuthor, kHere, Assignment, Case, "Login", {});     // closed too
  l.SetTasksToDone(kHere, Assignment, Case, "Login");
  EXPECT_EQ(done(l), (std::vector<bool>{true, false, false, false, false, true}));
  l.SetTasksToDone(kThere, Assignment, Case, "Missing");
  EXPECT_EQ(done(l), (std::vector<bool>{true, false, false, false, false, true}));
}

TEST(List, DoneAndUndoneAreCopies) {
  List l = NewList("tester");
  l.AddItem(kAuthor, kHere, Assignment, Case, "A", {}).AddItem(kAuthor, kHere, Assignment, Case, "B", {});
  l.Tasks[1].SetDone();
  List open = l.GetTaskUndone();
  // An ASSERT, because the lines below index Tasks[0] and would read past the end of an empty
  // list.
  ASSERT_EQ(indexes(open), std::vector<int>{0});
  EXPECT_EQ(open.Username, "tester");
  open.Tasks[0].SetDone();
  EXPECT_FALSE(l.Tasks[0].Done);
  // The item keeps index 1 although it is the only one in the copy: filtering does not renumber.
  EXPECT_EQ(indexes(l.GetTaskDone()), std::vector<int>{1});
  l.Tasks[0].SetDone();
  EXPECT_TRUE(l.GetTaskUndone().Tasks.empty());
}

TEST(TaskJSON, WrittenAndReadBack) {
  List l = NewList("t");
  l.AddItem(kAuthor, kHere, SUTVersionAssignment, SUTVersion, "2.0", Time::FromCivil(2030, 1, 2, 3, 4, 5));
  // Replaces the clock's time with a fixed one, since the text below is compared exactly.
  l.Tasks[0].CreationDate = Time::FromCivil(2024, 1, 1, 0, 0, 0);
  const std::string text = jsonform::Write(l);
  EXPECT_EQ(text,
            R"({"Username":"t","Tasks":[{"Index":0,"Author":"manager","ProjectID":{"ActorID":"o"},"ProjectImage":"",)"
            R"("Type":1,"Reference":{"ID":"2.0","Type":2},"Deadline":"2030-01-02T03:04:05Z",)"
            R"("CreationDate":"2024-01-01T00:00:00Z","Done":false}]})");
  // Compared as text, because the project's name "Here" is not written and so cannot come back
  // from the JSON.
  EXPECT_EQ(jsonform::Write(jsonform::Read<List>(text)), text);
  EXPECT_EQ(jsonform::Write(NewList("t")), R"({"Username":"t","Tasks":[]})");
}

}  // namespace
}  // namespace vrn::domain::task
