#include "store/dashboard.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "store/project_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;

namespace {

// What the table shows of a protocol row, with its test's name.
struct newestView {
  int ProtocolNr = 0;
  int TestVersion = 0;
  std::string TestName;
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  std::string Result;
};

const mapper::Table<newestView>& newestViewTable() {
  static const auto t = mapper::Table<newestView>("NewestView")
                            .Column("ProtocolNr", &newestView::ProtocolNr)
                            .Column("TestVersion", &newestView::TestVersion)
                            .Column("TestName", &newestView::TestName)
                            .Column("SUTVersion", &newestView::SUTVersion)
                            .Column("SUTVariant", &newestView::SUTVariant)
                            .Column("ExecutionDate", &newestView::ExecutionDate)
                            .Column("Result", &newestView::Result);
  return t;
}

// A test with its newest version's number and row id (0 without versions)
// and, for a case, one SUT variant of that version per row (empty names
// for a version without any).
struct headView {
  int64_t TestRowId = 0;
  std::string TestName;
  int64_t VersionRowId = 0;
  int VersionNr = 0;
  std::string SutVersionName;
  std::string VariantName;
};

const mapper::Table<headView>& headViewTable() {
  static const auto t = mapper::Table<headView>("HeadView")
                            .Column("TestRowId", &headView::TestRowId)
                            .Column("TestName", &headView::TestName)
                            .Column("VersionRowId", &headView::VersionRowId)
                            .Column("VersionNr", &headView::VersionNr)
                            .Column("SutVersionName", &headView::SutVersionName)
                            .Column("VariantName", &headView::VariantName);
  return t;
}

// A case of a sequence version, in the version's order.
struct sequenceCaseView {
  int64_t VersionRowId = 0;
  int64_t CaseRowId = 0;
};

const mapper::Table<sequenceCaseView>& sequenceCaseViewTable() {
  static const auto t = mapper::Table<sequenceCaseView>("SequenceCaseView")
                            .Column("VersionRowId", &sequenceCaseView::VersionRowId)
                            .Column("CaseRowId", &sequenceCaseView::CaseRowId);
  return t;
}

// SQLite answers the inner read from the index the protocol tables have for
// it alone, group by group, with no sort: its rows are in the grouping
// order, each group's newest first and, among runs of one date, the one
// stored first first. The bare columns beside max() come from the row that
// gave the maximum, and only a strictly greater value replaces it, so each
// group's first row is the one read. Dates are stored as
// "YYYY-MM-DD hh:mm:ss" in UTC, so their text order is their time order; a
// run without a date is stored with the empty text. The tests' names are
// joined to the groups only, one lookup per row read.
std::string newestSQL(std::string_view protocols, std::string_view testColumn, std::string_view tests) {
  return fmt::format(
      "SELECT g.protocol_nr, g.test_version, t.name AS test_name, g.sut_version, g.sut_variant, "
      "g.execution_date, g.result "
      "FROM (SELECT r.{1}, r.sut_version, r.sut_variant, max(r.execution_date) AS execution_date, "
      "r.protocol_nr, r.test_version, r.result "
      "FROM {0} r WHERE r.project_row_id = ? AND r.execution_date <> '' "
      "GROUP BY r.{1}, r.sut_version, r.sut_variant) g "
      "JOIN {2} t ON t.id = g.{1}",
      protocols, testColumn, tests);
}

template <class Protocol>
std::vector<Protocol> readNewest(mapper::Querier& q, const domain::id::ProjectID& project, bool isCase) {
  static const std::string caseSQL = newestSQL("test_case_protocols", "test_case", "test_cases");
  static const std::string sequenceSQL = newestSQL("test_sequence_protocols", "test_sequence", "test_sequences");
  const int64_t projectRowID = lookupProjectRowID(q, project);
  std::vector<newestView> rows = q.QueryRows(newestViewTable(), isCase ? caseSQL : sequenceSQL, {projectRowID});
  std::vector<Protocol> out;
  out.reserve(rows.size());
  for (newestView& r : rows) {
    Protocol& p = out.emplace_back();
    p.TestVersion = {domain::id::TestID(project, std::move(r.TestName), isCase), r.TestVersion};
    p.ProtocolNr = r.ProtocolNr;
    p.SUTVersion = std::move(r.SUTVersion);
    p.SUTVariant = std::move(r.SUTVariant);
    p.ExecutionDate = r.ExecutionDate;
    p.Result = domain::test::GetResultFromString(r.Result);
  }
  return out;
}

// The heads of the cases that `where` chooses (a condition on test_cases
// under the alias c), by name.
std::vector<Case> readCaseHeads(mapper::Querier& q, const domain::id::ProjectID& project, int64_t projectRowID,
                                std::string_view where) {
  const auto rows = q.QueryRows(
      headViewTable(),
      fmt::format("SELECT c.id AS test_row_id, c.name AS test_name, v.id AS version_row_id, v.version_nr, "
                  "sv.name AS sut_version_name, pv.name AS variant_name "
                  "FROM test_cases c JOIN test_case_versions v ON v.test_case_id = c.id AND v.version_nr = "
                  "(SELECT max(x.version_nr) FROM test_case_versions x WHERE x.test_case_id = c.id) "
                  "LEFT JOIN test_case_version_project_variants l ON l.test_case_version = v.id "
                  "LEFT JOIN project_variants pv ON pv.id = l.project_variant "
                  "LEFT JOIN project_versions sv ON sv.id = pv.version_id "
                  "WHERE {} ORDER BY c.name, c.id, l.project_variant",
                  where),
      {projectRowID});
  std::vector<Case> cases;
  for (const headView& r : rows) {
    if (cases.empty() || cases.back().Id != r.TestRowId) {
      Case& c = cases.emplace_back();
      c.Id = r.TestRowId;
      c.ProjectID = projectRowID;
      c.Name = r.TestName;
      c.Project = project;
      domain::test::CaseVersion& v = c.TestCaseVersions.emplace_back();
      v.VersionNr = r.VersionNr;
      v.Case = c.ID();
    }
    if (r.SutVersionName.empty()) continue;
    domain::project::Version& sut = cases.back().TestCaseVersions.front().Versions[r.SutVersionName];
    sut.Name = r.SutVersionName;
    if (!domain::test::ContainsVariant(sut.Variants, r.VariantName)) sut.Variants.push_back({r.VariantName});
  }
  return cases;
}

}  // namespace

std::vector<CaseExecutionProtocol> DashboardSQL::NewestCaseProtocols(const domain::id::ProjectID& project) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return readNewest<CaseExecutionProtocol>(q, project, true); });
}

std::vector<SequenceExecutionProtocol> DashboardSQL::NewestSequenceProtocols(
    const domain::id::ProjectID& project) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return readNewest<SequenceExecutionProtocol>(q, project, false); });
}

std::vector<Case> DashboardSQL::CaseHeads(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRowID = lookupProjectRowID(q, project);
    return readCaseHeads(q, project, projectRowID, "c.project_id = ?");
  });
}

std::vector<Sequence> DashboardSQL::SequenceHeads(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRowID = lookupProjectRowID(q, project);
    constexpr std::string_view newestVersions =
        "SELECT v.id FROM test_sequences s JOIN test_sequence_versions v ON v.test_sequence_id = s.id "
        "WHERE s.project_id = ? AND v.version_nr = "
        "(SELECT max(x.version_nr) FROM test_sequence_versions x WHERE x.test_sequence_id = s.id)";
    const auto rows = q.QueryRows(
        headViewTable(),
        "SELECT s.id AS test_row_id, s.name AS test_name, v.id AS version_row_id, v.version_nr "
        "FROM test_sequences s LEFT JOIN test_sequence_versions v ON v.test_sequence_id = s.id AND v.version_nr = "
        "(SELECT max(x.version_nr) FROM test_sequence_versions x WHERE x.test_sequence_id = s.id) "
        "WHERE s.project_id = ? ORDER BY s.name, s.id",
        {projectRowID});
    const auto links = q.QueryRows(
        sequenceCaseViewTable(),
        fmt::format("SELECT l.test_sequence_version AS version_row_id, l.test_case AS case_row_id "
                    "FROM test_sequence_version_test_cases l WHERE l.test_sequence_version IN ({}) "
                    "ORDER BY l.test_sequence_version, l.case_index, l.id",
                    newestVersions),
        {projectRowID});
    std::unordered_map<int64_t, Case> heads;
    for (Case& c : readCaseHeads(q, project, projectRowID,
                                 fmt::format("c.id IN (SELECT l.test_case FROM test_sequence_version_test_cases l "
                                             "WHERE l.test_sequence_version IN ({}))",
                                             newestVersions))) {
      const int64_t id = c.Id;
      heads.emplace(id, std::move(c));
    }
    std::unordered_map<int64_t, std::vector<Case>> casesOf;  // by sequence version row id
    for (const sequenceCaseView& l : links) {
      const auto head = heads.find(l.CaseRowId);
      if (head != heads.end()) casesOf[l.VersionRowId].push_back(head->second);
    }

    std::vector<Sequence> sequences;
    sequences.reserve(rows.size());
    for (const headView& r : rows) {
      Sequence& s = sequences.emplace_back();
      s.Id = r.TestRowId;
      s.ProjectId = projectRowID;
      s.Name = r.TestName;
      s.Project = project;
      if (r.VersionRowId == 0) continue;
      domain::test::SequenceVersion& v = s.SequenceVersions.emplace_back();
      v.VersionNr = r.VersionNr;
      v.Testsequence = s.ID();
      v.SequenceInfo.Versions = domain::test::CalculateSUTVariants(casesOf[r.VersionRowId]);
    }
    return sequences;
  });
}

}  // namespace vrn::store
