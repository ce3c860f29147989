/*
 * Reads and writes the rows that test cases and test sequences have in common, with one set of
 * functions that a testKind points at the right tables. The saving functions resolve the project
 * row, then find or insert the test row, and return a savedTest that says how many of the given
 * versions are still to be inserted. Bulk reads take a testScope, whose text holds placeholders
 * and whose args hold the values for them. Nothing here opens a transaction: some functions can
 * throw after they have written, so undoing the earlier statements is up to the caller.
 */
#include "store/test_rows.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/text/text.h"
#include "store/comment_row.h"
#include "store/errors.h"
#include "store/label_rows.h"
#include "store/project_rows.h"
#include "store/task_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Precondition;

namespace {

// Id is assigned by the database, and the saving functions below rely on Insert writing it back
// into the row they pass.
mapper::Table<testRow> rowTable(std::string_view type) {
  return mapper::Table<testRow>(type)
      .Column("Id", &testRow::Id, mapper::kAutoID)
      .Column("ProjectID", &testRow::ProjectID)
      .Column("Name", &testRow::Name);
}

// The test column has to stay second: linkLabels and readLabels pick it as Columns()[1], because
// its name differs between the kinds.
mapper::Table<labelLinkRow> linkTable(std::string_view type, std::string_view testField) {
  return mapper::Table<labelLinkRow>(type)
      .Column("ID", &labelLinkRow::ID, mapper::kAutoID)
      .Column(testField, &labelLinkRow::Test)
      .Column("Label", &labelLinkRow::Label);
}

mapper::Table<Precondition> preconditionTable(std::string_view type) {
  return mapper::Table<Precondition>(type)
      .Column("Id", &Precondition::Id, mapper::kAutoID)
      .Column("TestVersion", &Precondition::TestVersion)
      .Column("Content", &Precondition::Content);
}

// Describes the result of the join in readLabels, not a stored table; that query aliases the
// link's test column to test_row_id to fit it.
const mapper::Table<testLabelView>& labelViewTable() {
  static const auto t = mapper::Table<testLabelView>("TestLabelView")
                            .Column("TestRowId", &testLabelView::TestRowId)
                            .Column("Name", &testLabelView::Name)
                            .Column("Description", &testLabelView::Description)
                            .Column("Color", &testLabelView::Color);
  return t;
}

// Table and column names come from the constants of the kind and are formatted in, while the row
// id is bound. COUNT yields a row even for no matches, so [0] exists.
int64_t storedVersions(mapper::Querier& q, const testKind& kind, int64_t testRowID) {
  return q
      .Query(fmt::format("SELECT COUNT(*) AS n FROM {} WHERE {} = ?", kind.versions, kind.versionOwner), {testRowID})[0]
      .Int("n");
}

std::optional<testRow> getTestRow(mapper::Querier& q, const testKind& kind, int64_t projectRowID,
                                  const std::string& name) {
  return q.Get(kind.rows, {mapper::Eq("project_id", projectRowID), mapper::Eq("name", name)});
}

// MAX over no rows is NULL, which COALESCE turns into 0, so a test without versions counts as
// being at version 0.
int newestVersion(mapper::Querier& q, const testKind& kind, int64_t testRowID) {
  return static_cast<int>(
      q.Query(fmt::format("SELECT COALESCE(MAX(version_nr), 0) AS n FROM {} WHERE {} = ?", kind.versions,
                          kind.versionOwner),
              {testRowID})[0]
          .Int("n"));
}

[[noreturn]] void nameTaken(const testKind& kind, const std::string& name) {
  throw Error(failure::Kind::NameTaken,
              fmt::format("a {} with name {} exists already", kind.noun, platform::text::Quote(name)), kind.subject);
}

// The count of given versions that are not stored yet.
std::size_t countNewVersions(mapper::Querier& q, const testKind& kind, int64_t testRowID, const std::string& name,
                             std::size_t givenVersions) {
  const int64_t stored = storedVersions(q, kind, testRowID);
  // This check must come before the subtraction, which is unsigned and would wrap around. With 3
  // versions stored, 5 given make 2 new ones, 3 given make none, and 2 given are refused.
  if (static_cast<int64_t>(givenVersions) < stored) {
    throw Error(fmt::format("the {} {} has {} stored versions, more than the {} given: versions are never removed",
                            kind.noun, platform::text::Quote(name), stored, givenVersions));
  }
  return givenVersions - static_cast<std::size_t>(stored);
}

}  // namespace

const testKind& caseKind() {
  static const auto rows = rowTable("TestCases");
  static const auto labels = linkTable("TestCaseLabels", "TestCase");
  static const auto preconditions = preconditionTable("TestCasePreconditions");
  // testKind holds references to the three tables, so they are static as well and are built before
  // it.
  static const testKind k{.rows = rows,
                          .labels = labels,
                          .preconditions = preconditions,
                          .versions = "test_case_versions",
                          .versionOwner = "test_case_id",
                          .noun = "test case",
                          .subject = failure::Subject::TestCase,
                          .isCase = true,
                          .task = domain::task::Case};
  return k;
}

// Differs from caseKind only in names and markers. The tables must keep the same shape, since the
// shared functions use the same column names for both kinds.
const testKind& sequenceKind() {
  static const auto rows = rowTable("TestSequences");
  static const auto labels = linkTable("TestSequenceLabels", "TestSequence");
  static const auto preconditions = preconditionTable("TestSequencePreconditions");
  static const testKind k{.rows = rows,
                          .labels = labels,
                          .preconditions = preconditions,
                          .versions = "test_sequence_versions",
                          .versionOwner = "test_sequence_id",
                          .noun = "test sequence",
                          .subject = failure::Subject::TestSequence,
                          .isCase = false,
                          .task = domain::task::Sequence};
  return k;
}

// Both texts hold one placeholder and share the single argument, so a statement can use either ids
// or rows with args, but not both at once.
testScope oneTest(int64_t testRowID) { return {"(?)", "id = ?", {testRowID}}; }

testScope testsOfProject(const testKind& kind, int64_t projectRowID) {
  return {fmt::format("(SELECT id FROM {} WHERE project_id = ?)", kind.rows.QuotedName()), "project_id = ?",
          {projectRowID}};
}

namespace {

// A row of one column, so that QueryEach can deliver bare ids.
struct testRowID {
  int64_t Id = 0;
};

const mapper::Table<testRowID>& testRowIDTable() {
  static const auto t = mapper::Table<testRowID>("TestRowID").Column("Id", &testRowID::Id);
  return t;
}

}  // namespace

// Reads the whole list of ids first and calls each only afterwards, so a test added or renamed by
// a callback does not shift the pages. The size must be at least 1, because start advances by it.
// Five tests at size 2 give pages of 2, 2 and 1; a project without tests gives no call and true.
bool eachPageOfProject(mapper::Querier& q, const testKind& kind, int64_t projectRowID, std::size_t size,
                       const std::function<bool(const testScope&)>& each) {
  std::vector<int64_t> order;
  q.QueryEach(testRowIDTable(),
              fmt::format("SELECT id FROM {} WHERE project_id = ? ORDER BY name, id", kind.rows.QuotedName()),
              {projectRowID}, [&](testRowID& r) { order.push_back(r.Id); });
  for (std::size_t start = 0; start < order.size(); start += size) {
    const std::size_t end = std::min(order.size(), start + size);
    // Begins with the first id of the page, so the list is never empty; the loop then adds one
    // placeholder for each further argument.
    testScope page{"(?", "", {order[start]}};
    for (std::size_t i = start + 1; i < end; ++i) {
      page.ids += ",?";
      page.args.emplace_back(order[i]);
    }
    page.ids += ')';
    page.rows = "id IN " + page.ids;
    if (!each(page)) return false;
  }
  return true;
}

// Continues from the last row handed out instead of using an offset, so tests added or deleted
// before the cursor do not make it skip or repeat others.
std::optional<testScope> nextPageOfProject(mapper::Querier& q, const testKind& kind, int64_t projectRowID,
                                           int64_t bound, nameCursor& cursor, std::size_t size, bool& more) {
  mapper::Args args{projectRowID, bound};
  std::string after;
  if (cursor.begun) {
    // Compares the pair in the same order as ORDER BY. After ("Login", 7) a row ("Login", 9) would
    // still follow, while row 7 itself is left out.
    after = " AND (name, id) > (?, ?)";
    args.insert(args.end(), {cursor.name, cursor.id});
  }
  // The size goes last because the arguments follow the order of the placeholders: project, bound,
  // the cursor's pair if there is one, then the limit.
  args.emplace_back(static_cast<int64_t>(size));
  const auto rows = q.Query(fmt::format("SELECT id, name FROM {} WHERE project_id = ? AND id <= ?{} ORDER BY name, id "
                                        "LIMIT ?",
                                        kind.rows.QuotedName(), after),
                            args);
  // A full page only suggests that more follows. Four tests at size 2 give two full pages, and a
  // third call returns none and sets more to false.
  more = rows.size() == size;
  if (rows.empty()) return std::nullopt;
  // Moved only after the check for an empty page, so a call that finds nothing leaves the cursor
  // where it was.
  cursor = {true, rows.back().At(1).Text(), rows.back().At(0).Int()};
  testScope page{"(?", "", {rows.front().At(0).Int()}};
  for (std::size_t i = 1; i < rows.size(); ++i) {
    page.ids += ",?";
    page.args.emplace_back(rows[i].At(0).Int());
  }
  page.ids += ')';
  page.rows = "id IN " + page.ids;
  return page;
}

// Looks across the tests of all projects of the kind. The result can serve as the bound of
// nextPageOfProject, which then leaves out tests stored later with higher ids.
int64_t lastTestRowID(mapper::Querier& q, const testKind& kind) {
  return q.Query(fmt::format("SELECT COALESCE(MAX(id), 0) AS id FROM {}", kind.rows.QuotedName())).at(0).Int("id");
}

// An empty result means that the project exists but has no such test, since lookupProjectRowID
// throws for a missing owner or project.
std::optional<testRow> getTestRowByTestID(mapper::Querier& q, const testKind& kind, const domain::id::TestID& id) {
  return getTestRow(q, kind, lookupProjectRowID(q, id), id.Test());
}

std::optional<testRow> getTestRowByID(mapper::Querier& q, const testKind& kind, int64_t id) {
  return q.Get(kind.rows, {mapper::Eq("id", id)});
}

int64_t lookupTestRowID(mapper::Querier& q, const testKind& kind, const domain::id::TestID& id) {
  const auto row = getTestRowByTestID(q, kind, id);
  if (!row) throw Error(failure::Kind::NotFound, noTestMessage(kind, id.Test()), kind.subject);
  return row->Id;
}

void linkLabels(mapper::Querier& q, const testKind& kind, int64_t projectRowID, int64_t testRowID,
                const std::vector<domain::project::Label>& labels) {
  const std::string& testColumn = kind.labels.Columns()[1].name;
  // All old links go first, so an empty label list leaves the test without labels and repeated
  // saves do not pile up links.
  q.Delete(kind.labels, {mapper::Eq(testColumn, testRowID)});
  std::vector<std::string> names;
  for (const auto& l : labels) names.push_back(l.Name);
  std::vector<labelLinkRow> links;
  for (const int64_t label : lookupProjectLabelRowIDs(q, projectRowID, names)) links.push_back({0, testRowID, label});
  q.InsertMany(kind.labels, links);
}

void saveTestLabels(mapper::Querier& q, const testKind& kind, const domain::id::TestID& id,
                    const std::vector<domain::project::Label>& labels) {
  const int64_t projectRowID = lookupProjectRowID(q, id);
  linkLabels(q, kind, projectRowID, lookupTestRowID(q, kind, id), labels);
}

// Saving under a name that exists adds to that test, without asking which version the caller
// started from; editTest does ask.
savedTest saveTest(mapper::Querier& q, const testKind& kind, const domain::id::ProjectID& project,
                   const std::string& name, const std::vector<domain::project::Label>& labels,
                   std::size_t givenVersions) {
  const int64_t projectRowID = lookupProjectRowID(q, project);
  auto row = getTestRow(q, kind, projectRowID, name);
  if (!row) {
    row = testRow{0, projectRowID, name};
    q.Insert(kind.rows, *row);
  }
  // Links need the row id, so a new row is inserted before this. For such a row no versions are
  // stored yet, and the count below makes all given versions new.
  linkLabels(q, kind, projectRowID, row->Id, labels);
  return {row->Id, projectRowID, countNewVersions(q, kind, row->Id, name, givenVersions)};
}

savedTest createTest(mapper::Querier& q, const testKind& kind, const domain::id::ProjectID& project,
                     const std::string& name, const std::vector<domain::project::Label>& labels,
                     std::size_t givenVersions) {
  const int64_t projectRowID = lookupProjectRowID(q, project);
  // Stands before the first write, so a taken name leaves the existing row and its labels
  // untouched.
  if (getTestRow(q, kind, projectRowID, name)) nameTaken(kind, name);
  testRow row{0, projectRowID, name};
  q.Insert(kind.rows, row);
  linkLabels(q, kind, projectRowID, row.Id, labels);
  return {row.Id, projectRowID, givenVersions};
}

namespace {

// The edit read the test under `from`, which names another row or none now.
[[noreturn]] void editedTestMoved(mapper::Querier& q, const testKind& kind, const domain::id::TestID& from,
                                  int64_t editedRowID) {
  // Suppose the edit read row 7 as "Login". If row 7 is now called "Sign in", the failure names
  // the new name; if row 7 is gone, it is NotFound, even when another row has taken the name
  // "Login".
  if (editedRowID != 0) {
    if (const auto moved = getTestRowByID(q, kind, editedRowID)) {
      throw Error(failure::Kind::RenamedMeanwhile,
                  fmt::format("the {} {} was renamed to {} meanwhile", kind.noun, platform::text::Quote(from.Test()),
                              platform::text::Quote(moved->Name)),
                  kind.subject);
    }
  }
  throw Error(failure::Kind::NotFound, noTestMessage(kind, from.Test()), kind.subject);
}

}  // namespace

savedTest editTest(mapper::Querier& q, const testKind& kind, const domain::id::TestID& from, int64_t editedRowID,
                   const std::string& newName, int basedOn, std::size_t givenVersions) {
  auto row = getTestRowByTestID(q, kind, from);
  // editedTestMoved does not return, so row is set from here on. With an editedRowID of 0,
  // whichever row has the name now is accepted.
  if (!row || (editedRowID != 0 && row->Id != editedRowID)) editedTestMoved(q, kind, from, editedRowID);
  const int newest = newestVersion(q, kind, row->Id);
  // Any difference is refused, not only a newer stored version. If two edits start from version 3
  // and one stores version 4, the other ends here.
  if (newest != basedOn) {
    throw Error(failure::Kind::StaleVersion,
                fmt::format("the {} {} is at version {}, not at version {} the edit started from", kind.noun,
                            platform::text::Quote(from.Test()), newest, basedOn),
                kind.subject);
  }
  // An unchanged name must skip the lookup, which would find this very row and report its own name
  // as taken.
  if (newName != row->Name) {
    if (getTestRow(q, kind, row->ProjectID, newName)) nameTaken(kind, newName);
    row->Name = newName;
    CheckSingleRowUpdate(q.UpdateByID(kind.rows, *row, mapper::OnlyColumns({"name"})));
  }
  return {row->Id, row->ProjectID, countNewVersions(q, kind, row->Id, newName, givenVersions)};
}

void savePreconditions(mapper::Querier& q, const testKind& kind, int64_t versionRowID,
                       std::vector<Precondition>& preconditions) {
  for (Precondition& p : preconditions) {
    // The copy starts with id 0, so a precondition carried over from an earlier version gets a row
    // of its own and the earlier version keeps its row.
    Precondition row{0, versionRowID, p.Content};
    q.Insert(kind.preconditions, row);
    p = row;
  }
}

// The join goes through the versions table because a precondition knows only its version's row id.
// An unknown test or version number gives an empty list.
std::vector<int64_t> preconditionIDsOfVersion(mapper::Querier& q, const testKind& kind, int64_t testRowID,
                                              int versionNr) {
  std::vector<int64_t> ids;
  for (const auto& r : q.Query(fmt::format("SELECT c.id FROM {} c JOIN {} v ON v.id = c.test_version "
                                           "WHERE v.{} = ? AND v.version_nr = ?",
                                           kind.preconditions.QuotedName(), kind.versions, kind.versionOwner),
                               {testRowID, versionNr})) {
    ids.push_back(r.Int("id"));
  }
  return ids;
}

// Filters by scope.ids, not scope.rows, because the condition is on the link table and not on the
// test table. A test without labels yields no row, so callers must not expect one for each test in
// scope.
std::vector<testLabelView> readLabels(mapper::Querier& q, const testKind& kind, const testScope& scope) {
  const std::string& table = kind.labels.QuotedName();
  const std::string& test = kind.labels.Columns()[1].quoted;
  return q.QueryRows(labelViewTable(),
                     fmt::format("SELECT l.{1} AS test_row_id, p.id, p.name, p.description, p.color "
                                 "FROM {0} l JOIN project_labels p ON p.id = l.label "
                                 "WHERE l.{1} IN {2} ORDER BY l.{1}, p.name, p.id",
                                 table, test, scope.ids),
                     scope.args);
}

domain::project::Label labelFromView(const testLabelView& v) { return {v.Name, v.Description, v.Color}; }

// Compares owner and project only; the test's own name plays no part, so a rename passes.
void checkSameProject(const domain::id::TestID& from, const domain::id::ProjectID& to, const testKind& kind) {
  if (from.Owner() != to.Owner() || from.Project() != to.Project()) {
    throw Error(fmt::format("unsupported operation: {}s currently can not be moved between projects", kind.noun));
  }
}

void renameTest(mapper::Querier& q, const testKind& kind, const domain::id::TestID& from,
                const domain::id::TestID& to) {
  checkSameProject(from, to, kind);
  auto row = getTestRowByTestID(q, kind, from);
  if (!row) throw Error(failure::Kind::NotFound, noTestMessage(kind, from.Test()), kind.subject);
  row->Name = to.Test();
  // Writes the name column alone; versions and label links refer to the row id and so stay with
  // the test.
  CheckSingleRowUpdate(q.UpdateByID(kind.rows, *row, mapper::OnlyColumns({"name"})));
}

void deleteTest(mapper::Querier& q, const testKind& kind, const domain::id::TestID& id) {
  // Throws for a missing test before anything is deleted.
  const int64_t rowID = lookupTestRowID(q, kind, id);
  // Comments and tasks do not go with the row by cascade, so they are removed here. They need the
  // kind beside the row id, because case 4 and sequence 4 can both exist.
  deleteCommentsForTest(q, rowID, kind.isCase);
  deleteTasks(q, kind.task, rowID);
  q.Delete(kind.rows, {mapper::Eq("id", rowID)});
}

// Shared by the lookups, renames and edits above, so that a missing test reads the same wherever
// it is noticed.
std::string noTestMessage(const testKind& kind, const std::string& name) {
  return fmt::format("no {} with name {}", kind.noun, platform::text::Quote(name));
}

}  // namespace vrn::store
