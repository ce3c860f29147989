#include "store/test_lists.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/project_rows.h"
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

// The versions' unique key (test, number) holds each version's row id, so
// one step down that index from its end finds a test's newest version and
// the row id reaches the row itself: two lookups a test and no sort. join is
// "JOIN" to leave out tests without versions and "LEFT JOIN" to keep them.
std::vector<newestRow> readNewest(mapper::Querier& q, const testKind& kind, int64_t projectRowID,
                                  std::string_view join) {
  const std::string sql = fmt::format(
      "SELECT t.id, t.name, COALESCE(v.version_nr, 0) AS version_nr, COALESCE(v.message, '') AS message, "
      "COALESCE(v.is_minor, 0) AS is_minor, COALESCE(v.creation_date, '') AS creation_date "
      "FROM {0} t {1} {2} v ON v.id = "
      "(SELECT id FROM {2} WHERE {3} = t.id ORDER BY version_nr DESC LIMIT 1) "
      "WHERE t.project_id = ? ORDER BY t.name, t.id",
      kind.rows.QuotedName(), join, kind.versions, kind.versionOwner);
  return q.QueryRows(newestTable(), sql, {projectRowID});
}

// Puts each label of the read (ordered by test row id, then name) onto its
// test; tests holds the tests by row id.
template <class Test>
void attachLabels(const std::vector<testLabelView>& labels, std::vector<Test>& tests) {
  std::unordered_map<int64_t, Test*> byRow;
  byRow.reserve(tests.size());
  for (Test& t : tests) byRow.emplace(t.Id, &t);
  for (const testLabelView& l : labels) {
    const auto it = byRow.find(l.TestRowId);
    if (it != byRow.end()) it->second->Labels.push_back(labelFromView(l));
  }
}

}  // namespace

std::vector<Case> TestListsSQL::CaseRows(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRow = lookupProjectRowID(q, project);
    std::vector<Case> cases;
    for (newestRow& row : readNewest(q, caseKind(), projectRow, "JOIN")) {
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
    attachLabels(readLabels(q, caseKind(), testsOfProject(caseKind(), projectRow)), cases);
    return cases;
  });
}

std::vector<Sequence> TestListsSQL::SequenceRows(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRow = lookupProjectRowID(q, project);
    std::vector<Sequence> sequences;
    for (newestRow& row : readNewest(q, sequenceKind(), projectRow, "LEFT JOIN")) {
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
    attachLabels(readLabels(q, sequenceKind(), testsOfProject(sequenceKind(), projectRow)), sequences);
    return sequences;
  });
}

}  // namespace vrn::store
