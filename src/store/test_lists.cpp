#include "store/test_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/project_rows.h"
#include "store/row_sets.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::Sequence;

namespace {

// A test row joined with its newest version; Version is 0 for a test
// without versions.
struct newestRow {
  int64_t Id = 0;
  std::string Name;
  int VersionNr = 0;
  std::string Message;
  bool IsMinor = false;
  platform::timeutil::Time CreationDate;
};

const mapper::Table<newestRow>& newestTable() {
  static const auto t = mapper::Table<newestRow>("NewestRow")
                            .Column("Id", &newestRow::Id)
                            .Column("Name", &newestRow::Name)
                            .Column("VersionNr", &newestRow::VersionNr)
                            .Column("Message", &newestRow::Message)
                            .Column("IsMinor", &newestRow::IsMinor)
                            .Column("CreationDate", &newestRow::CreationDate);
  return t;
}

// The project's sequences with their newest versions, those without one
// too. The versions' unique key (test, number) holds each version's row id,
// so one step down that index from its end finds a test's newest version
// and the row id reaches the row itself: two lookups a test and no sort.
std::vector<newestRow> readNewestSequences(mapper::Querier& q, int64_t projectRowID) {
  const testKind& kind = sequenceKind();
  const std::string sql = fmt::format(
      "SELECT t.id, t.name, COALESCE(v.version_nr, 0) AS version_nr, COALESCE(v.message, '') AS message, "
      "COALESCE(v.is_minor, 0) AS is_minor, COALESCE(v.creation_date, '') AS creation_date "
      "FROM {0} t LEFT JOIN {1} v ON v.id = "
      "(SELECT id FROM {1} WHERE {2} = t.id ORDER BY version_nr DESC LIMIT 1) "
      "WHERE t.project_id = ? ORDER BY t.name, t.id",
      kind.rows.QuotedName(), kind.versions, kind.versionOwner);
  return q.QueryRows(newestTable(), sql, {projectRowID});
}

struct nameRow {
  std::string Name;
};

const mapper::Table<nameRow>& nameTable() {
  static const auto t = mapper::Table<nameRow>("NameRow").Column("Name", &nameRow::Name);
  return t;
}

// The project's cases that have a version, by name, each with its newest
// version: one range of the kept newest versions, in the order of their key.
std::vector<newestRow> readNewestCases(mapper::Querier& q, int64_t projectRowID) {
  return q.QueryRows(newestTable(),
                     "SELECT test_case AS id, name, version_nr, message, is_minor, creation_date "
                     "FROM newest_case_versions WHERE project_id = ? ORDER BY project_id, name",
                     {projectRowID});
}

// The names of the rows that sql reads, in its order.
std::vector<std::string> readNames(mapper::Querier& q, const std::string& sql, int64_t projectRowID) {
  std::vector<std::string> names;
  q.QueryEach(nameTable(), sql, {projectRowID}, [&](nameRow& row) { names.push_back(std::move(row.Name)); });
  return names;
}

// A test's link to a label, and a label of the links.
struct linkView {
  int64_t TestRowId = 0;
  int64_t LabelRowId = 0;
};

const mapper::Table<linkView>& linkViewTable() {
  static const auto t = mapper::Table<linkView>("LinkView")
                            .Column("TestRowId", &linkView::TestRowId)
                            .Column("LabelRowId", &linkView::LabelRowId);
  return t;
}

struct labelView {
  int64_t Id = 0;
  std::string Name;
  std::string Description;
  std::string Color;
};

const mapper::Table<labelView>& labelViewTable() {
  static const auto t = mapper::Table<labelView>("LabelView")
                            .Column("Id", &labelView::Id)
                            .Column("Name", &labelView::Name)
                            .Column("Description", &labelView::Description)
                            .Column("Color", &labelView::Color);
  return t;
}

// Puts onto each test the labels that its links name, ordered by name and
// then row id. The links are read bare, in the order of the tests' index
// of links, and the labels once each: those of the project, and any other
// label that a link names. The database sorts nothing.
template <class Test>
void attachLabels(mapper::Querier& q, const testKind& kind, int64_t projectRowID, std::vector<Test>& tests) {
  const std::string& table = kind.labels.QuotedName();
  const std::string& test = kind.labels.Columns()[1].quoted;
  const auto links = q.QueryRows(
      linkViewTable(),
      fmt::format("SELECT l.{1} AS test_row_id, l.label AS label_row_id FROM {2} t JOIN {0} l ON l.{1} = t.id "
                  "WHERE t.project_id = ?",
                  table, test, kind.rows.QuotedName()),
      {projectRowID});
  if (links.empty()) return;
  std::unordered_map<int64_t, labelView> labels;
  for (labelView& l : q.QueryRows(labelViewTable(),
                                  "SELECT id, name, description, color FROM project_labels WHERE project_id = ?",
                                  {projectRowID})) {
    labels.emplace(l.Id, std::move(l));
  }
  std::vector<int64_t> foreign;
  for (const linkView& l : links) {
    if (!labels.contains(l.LabelRowId)) foreign.push_back(l.LabelRowId);
  }
  if (!foreign.empty()) {
    for (labelView& l : q.QueryRows(labelViewTable(),
                                    "SELECT id, name, description, color FROM project_labels "
                                    "WHERE id IN (SELECT value FROM json_each(?))",
                                    {rowIDList(foreign)})) {
      labels.emplace(l.Id, std::move(l));
    }
  }

  std::unordered_map<int64_t, Test*> byRow;
  byRow.reserve(tests.size());
  for (Test& t : tests) byRow.emplace(t.Id, &t);
  std::unordered_map<Test*, std::vector<const labelView*>> carried;
  for (const linkView& l : links) {
    const auto t = byRow.find(l.TestRowId);
    const auto label = labels.find(l.LabelRowId);
    if (t != byRow.end() && label != labels.end()) carried[t->second].push_back(&label->second);
  }
  for (auto& [t, ls] : carried) {
    std::sort(ls.begin(), ls.end(), [](const labelView* a, const labelView* b) {
      return a->Name != b->Name ? a->Name < b->Name : a->Id < b->Id;
    });
    t->Labels.reserve(ls.size());
    for (const labelView* l : ls) t->Labels.push_back({l->Name, l->Description, l->Color});
  }
}

}  // namespace

std::vector<Case> TestListsSQL::CaseRows(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRow = lookupProjectRowID(q, project);
    std::vector<Case> cases;
    for (newestRow& row : readNewestCases(q, projectRow)) {
      Case c;
      c.Id = row.Id;
      c.ProjectID = projectRow;
      c.Name = std::move(row.Name);
      c.Project = project;
      domain::test::CaseVersion v;
      v.VersionNr = row.VersionNr;
      v.Message = std::move(row.Message);
      v.IsMinor = row.IsMinor;
      v.CreationDate = row.CreationDate;
      v.Case = c.ID();
      c.TestCaseVersions.push_back(std::move(v));
      cases.push_back(std::move(c));
    }
    attachLabels(q, caseKind(), projectRow, cases);
    return cases;
  });
}

std::vector<Sequence> TestListsSQL::SequenceRows(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRow = lookupProjectRowID(q, project);
    std::vector<Sequence> sequences;
    for (newestRow& row : readNewestSequences(q, projectRow)) {
      Sequence s;
      s.Id = row.Id;
      s.ProjectId = projectRow;
      s.Name = std::move(row.Name);
      s.Project = project;
      if (row.VersionNr > 0) {
        domain::test::SequenceVersion v;
        v.VersionNr = row.VersionNr;
        v.Message = std::move(row.Message);
        v.IsMinor = row.IsMinor;
        v.CreationDate = row.CreationDate;
        v.Testsequence = s.ID();
        s.SequenceVersions.push_back(std::move(v));
      }
      sequences.push_back(std::move(s));
    }
    attachLabels(q, sequenceKind(), projectRow, sequences);
    return sequences;
  });
}

std::vector<std::string> TestListsSQL::CaseNames(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return readNames(q, "SELECT name FROM newest_case_versions WHERE project_id = ? ORDER BY project_id, name",
                     lookupProjectRowID(q, project));
  });
}

std::vector<std::string> TestListsSQL::SequenceNames(const domain::id::ProjectID& project) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) {
        return readNames(q, "SELECT t.name FROM test_sequences t WHERE t.project_id = ? ORDER BY t.name, t.id",
                         lookupProjectRowID(q, project));
      });
}

}  // namespace vrn::store
