#pragma once
// What test cases and test sequences store alike: the test row (found by
// project row id and name), label links, preconditions, the rule that
// versions are only ever added, renames within a project and deletes. Each
// kind has tables of its own with the same shape; the functions take the
// kind's descriptors.
//
// Every function runs on the caller's querier. A function that starts from
// a TestID or ProjectID first finds the project's row id: a missing owner or
// project is an Error, never "not found".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/task/task.h"
#include "domain/test/test.h"
#include "failure/failure.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

// The row of a case (test_cases) or a sequence (test_sequences).
struct testRow {
  int64_t Id = 0;
  int64_t ProjectID = 0;
  std::string Name;
};

// A link of a case or sequence (Test) to a project label.
struct labelLinkRow {
  int64_t ID = 0;
  int64_t Test = 0;
  int64_t Label = 0;
};

// A label as it is read for a test: the link's test row id and the label.
struct testLabelView {
  int64_t TestRowId = 0;
  std::string Name;
  std::string Description;
  std::string Color;
};

// The tables and texts of one kind of test.
struct testKind {
  const platform::mapper::Table<testRow>& rows;
  const platform::mapper::Table<labelLinkRow>& labels;
  const platform::mapper::Table<domain::test::Precondition>& preconditions;
  std::string_view versions;         // the table of its versions
  std::string_view versionOwner;     // the column of a version that holds the test's row id
  std::string_view noun;             // "test case", "test sequence"
  failure::Subject subject;          // as failures name it
  bool isCase;                       // as comments tell the kinds apart
  domain::task::ReferenceType task;  // as tasks tell them apart
};
const testKind& caseKind();
const testKind& sequenceKind();

// The test row ids a read takes in: the SQL text of a parenthesised list or
// subquery (made of constant text only), the same tests as a condition on
// the test table itself, so that the table's own indexes serve its read, and
// the bound values of either.
struct testScope {
  std::string ids;
  std::string rows;
  platform::mapper::Args args;
};
testScope oneTest(int64_t testRowID);
testScope testsOfProject(const testKind& kind, int64_t projectRowID);
// The project's tests by name (then row id), at most size of them at a
// time, each page handed to each as a scope of its own; each returns false
// to stop, and so does this then (true when every page was handed out).
bool eachPageOfProject(platform::mapper::Querier& q, const testKind& kind, int64_t projectRowID, std::size_t size,
                       const std::function<bool(const testScope&)>& each);

// Where a list of a project's tests by name goes on: after the test of
// this name and row id.
struct nameCursor {
  bool begun = false;
  std::string name;
  int64_t id = 0;
};
// The next at most size of the project's tests by name (then row id) after
// the cursor, up to the row id bound, as a scope, or none when there are no
// more; moves the cursor past them and tells whether more may follow. One
// range of the names' index.
std::optional<testScope> nextPageOfProject(platform::mapper::Querier& q, const testKind& kind, int64_t projectRowID,
                                           int64_t bound, nameCursor& cursor, std::size_t size, bool& more);
// The row id of the test stored last of the kind, 0 for none.
int64_t lastTestRowID(platform::mapper::Querier& q, const testKind& kind);

std::optional<testRow> getTestRowByTestID(platform::mapper::Querier& q, const testKind& kind,
                                          const domain::id::TestID& id);
std::optional<testRow> getTestRowByID(platform::mapper::Querier& q, const testKind& kind, int64_t id);
// The test's row id; a test that is not stored is the NotFound failure
// "no test case with name %#v" ("no test sequence ...").
int64_t lookupTestRowID(platform::mapper::Querier& q, const testKind& kind, const domain::id::TestID& id);

// Replaces the label links of the test row by links to the project's labels
// of the given names; names the project lacks drop out.
void linkLabels(platform::mapper::Querier& q, const testKind& kind, int64_t projectRowID, int64_t testRowID,
                const std::vector<domain::project::Label>& labels);
// linkLabels for the stored test of the id, which must exist (else the
// NotFound failure of lookupTestRowID).
void saveTestLabels(platform::mapper::Querier& q, const testKind& kind, const domain::id::TestID& id,
                    const std::vector<domain::project::Label>& labels);

// The part of a save that cases and sequences share: finds the test's row
// by project and name or inserts it, replaces its label links by links to
// the project's labels of the given names (names the project lacks drop
// out) and counts how many of the given versions (newest first) are new:
// the stored ones are the list's oldest entries. A list shorter than what is
// stored would drop versions, which are never removed: that is an Error.
struct savedTest {
  int64_t rowID;
  int64_t projectRowID;
  std::size_t newVersions;
};
savedTest saveTest(platform::mapper::Querier& q, const testKind& kind, const domain::id::ProjectID& project,
                   const std::string& name, const std::vector<domain::project::Label>& labels,
                   std::size_t givenVersions);

// The test row of a new test: inserted only when the project's tests of
// this kind have no row of the name, else the NameTaken failure, so that of two
// creations of one name the second changes nothing. Links the labels as
// saveTest does; every given version is new.
savedTest createTest(platform::mapper::Querier& q, const testKind& kind, const domain::id::ProjectID& project,
                     const std::string& name, const std::vector<domain::project::Label>& labels,
                     std::size_t givenVersions);

// Where the SUT version and variant names of a case version that is
// stored come from.
enum class sutNames {
  // A version made now: the project's SUT versions and variants of the
  // names it lists, in the order the project first stored the variants. A
  // SUT version the project lacks is the Error "no version with name %#v";
  // variants the project lacks drop out.
  ofProject,
  // A copy of a version stored before (a duplicate, an import of an
  // export): the names as the version lists them, in its order, also those
  // the project has dropped since, as the version's history keeps them.
  asListed,
};

// Writes the saved test's row ids into the record and inserts the versions
// that the save counted as new (the first ones of its newest-first list),
// oldest first, so that row ids rise with version numbers. Each kind's is
// defined beside its store.
void insertNewVersions(platform::mapper::Querier& q, const savedTest& saved, domain::test::Case& c, sutNames names);
void insertNewVersions(platform::mapper::Querier& q, const savedTest& saved, domain::test::Sequence& s);

// The stored test of `from` for an edit that started from its version
// basedOn: the StaleVersion failure when the newest stored version is another
// (someone saved meanwhile). editedRowID is the row the edit read under
// that name (0 when it is not known): when `from` no longer names that row,
// the RenamedMeanwhile failure while the row is stored under another name,
// else the NotFound failure, as when there is no such test. Renames the row to
// newName when that differs (the NameTaken failure when another test of the
// kind has it); labels stay as they are. Counts the new versions as
// saveTest does.
savedTest editTest(platform::mapper::Querier& q, const testKind& kind, const domain::id::TestID& from,
                   int64_t editedRowID, const std::string& newName, int basedOn, std::size_t givenVersions);

// Tests stay in their project: an edit or rename across projects is an Error.
void checkSameProject(const domain::id::TestID& from, const domain::id::ProjectID& to, const testKind& kind);

// Inserts the preconditions of a new version in list order and writes their
// row ids and the version's row id back into them.
void savePreconditions(platform::mapper::Querier& q, const testKind& kind, int64_t versionRowID,
                       std::vector<domain::test::Precondition>& preconditions);

// The row ids of the preconditions of the test's version of that number.
std::vector<int64_t> preconditionIDsOfVersion(platform::mapper::Querier& q, const testKind& kind, int64_t testRowID,
                                              int versionNr);

// The labels of the tests in scope, by test row id, and by name within a test.
std::vector<testLabelView> readLabels(platform::mapper::Querier& q, const testKind& kind, const testScope& scope);
domain::project::Label labelFromView(const testLabelView& v);

// Renames the test within its project: another owner or project is an
// Error, a test that is not stored the NotFound failure of lookupTestRowID.
void renameTest(platform::mapper::Querier& q, const testKind& kind, const domain::id::TestID& from,
                const domain::id::TestID& to);

// Removes the test that its project and name find, with its comments and
// tasks; versions, protocols and label links go with the row by the
// schema's cascades. The schema refuses to delete a case that a sequence
// version lists (the case store refuses it before). A test that is not
// stored is the NotFound failure of lookupTestRowID.
void deleteTest(platform::mapper::Querier& q, const testKind& kind, const domain::id::TestID& id);

// "no test case with name %#v", "no test sequence with name %#v".
std::string noTestMessage(const testKind& kind, const std::string& name);

}  // namespace vrn::store
