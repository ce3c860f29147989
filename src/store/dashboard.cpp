#include "store/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "store/project_rows.h"
#include "store/projects.h"
#include "store/protocol_reader.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;

namespace {

// What the table shows of a protocol row, with its test's row id.
struct newestView {
  int64_t TestRowId = 0;
  int ProtocolNr = 0;
  int TestVersion = 0;
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  std::string Result;
};

const mapper::Table<newestView>& newestViewTable() {
  static const auto t = mapper::Table<newestView>("NewestView")
                            .Column("TestRowId", &newestView::TestRowId)
                            .Column("ProtocolNr", &newestView::ProtocolNr)
                            .Column("TestVersion", &newestView::TestVersion)
                            .Column("SUTVersion", &newestView::SUTVersion)
                            .Column("SUTVariant", &newestView::SUTVariant)
                            .Column("ExecutionDate", &newestView::ExecutionDate)
                            .Column("Result", &newestView::Result);
  return t;
}

// A test with its newest version's number and row id (0 without versions).
struct headView {
  int64_t TestRowId = 0;
  std::string TestName;
  int64_t VersionRowId = 0;
  int VersionNr = 0;
};

const mapper::Table<headView>& headViewTable() {
  static const auto t = mapper::Table<headView>("HeadView")
                            .Column("TestRowId", &headView::TestRowId)
                            .Column("TestName", &headView::TestName)
                            .Column("VersionRowId", &headView::VersionRowId)
                            .Column("VersionNr", &headView::VersionNr);
  return t;
}

// A SUT variant of a case's newest version, by the names the version keeps.
struct variantLinkView {
  int64_t TestRowId = 0;
  std::string SutVersion;
  std::string SutVariant;
};

const mapper::Table<variantLinkView>& variantLinkViewTable() {
  static const auto t = mapper::Table<variantLinkView>("VariantLinkView")
                            .Column("TestRowId", &variantLinkView::TestRowId)
                            .Column("SutVersion", &variantLinkView::SutVersion)
                            .Column("SutVariant", &variantLinkView::SutVariant);
  return t;
}

// The names of a project's tests, by row id.
std::vector<std::pair<int64_t, std::string>> testNames(mapper::Querier& q, std::string_view tests, int64_t projectRowID) {
  std::vector<std::pair<int64_t, std::string>> names;
  q.QueryEach(headViewTable(), fmt::format("SELECT t.id AS test_row_id, t.name AS test_name FROM {} t WHERE t.project_id = ?", tests),
              {projectRowID}, [&](headView& h) { names.emplace_back(h.TestRowId, std::move(h.TestName)); });
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return names;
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

// A project's runs of one variant in the order of the index the protocol
// tables have for it, read from the index alone with no sort: by test row
// and SUT version, each group's newest run first and, among runs of one
// date, the one stored last first. So the first row of each group is its
// newest run, and the others are passed over without being read. Dates are
// stored as "YYYY-MM-DD hh:mm:ss" in UTC, so their text order is their time
// order; a run without a date is stored with the empty text.
// also, when not empty, is a further condition on the rows.
std::string newestSQL(std::string_view protocols, std::string_view testColumn, std::string_view also = "") {
  return fmt::format(
      "SELECT r.{1} AS test_row_id, r.sut_version, r.sut_variant, r.execution_date, r.protocol_nr, r.test_version, "
      "r.result FROM {0} r WHERE r.project_row_id = ? AND r.sut_variant = ? AND r.execution_date <> ''{2} "
      "ORDER BY r.{1}, r.sut_version, r.execution_date DESC, r.id DESC",
      protocols, testColumn, also.empty() ? std::string() : " AND " + std::string(also));
}
constexpr int kNewestGroupColumns = 3;

template <class Protocol>
std::vector<Protocol> readNewest(mapper::Querier& q, const domain::id::ProjectID& project, const std::string& variant,
                                 bool isCase) {
  static const std::string caseSQL = newestSQL("test_case_protocols", "test_case");
  static const std::string sequenceSQL =
      newestSQL("test_sequence_protocols", "test_sequence", wholeSequenceProtocolSQL("r"));
  const int64_t projectRowID = lookupProjectRowID(q, project);
  const auto names = testNames(q, isCase ? "test_cases" : "test_sequences", projectRowID);
  auto name = names.begin();  // the runs come by test row id, as the names do
  std::vector<Protocol> out;
  q.QueryFirstOfEach(newestViewTable(), isCase ? caseSQL : sequenceSQL, {projectRowID, variant}, kNewestGroupColumns,
                     [&](newestView& r) {
                       while (name != names.end() && name->first < r.TestRowId) ++name;
                       if (name == names.end() || name->first != r.TestRowId) return;  // not a test of the project
                       Protocol& p = out.emplace_back();
                       p.TestVersion = {domain::id::TestID(project, name->second, isCase), r.TestVersion};
                       p.ProtocolNr = r.ProtocolNr;
                       p.SUTVersion = std::move(r.SUTVersion);
                       p.SUTVariant = std::move(r.SUTVariant);
                       p.ExecutionDate = r.ExecutionDate;
                       p.Result = domain::test::GetResultFromString(r.Result);
                     });
  return out;
}

// The heads of the cases that `where` chooses (a condition on test_cases
// under the alias c), by name. Two reads: the cases with their versions,
// newest first, of which each case's first is kept; and the SUT variants
// of each newest version, in the same order of cases, as the version keeps
// them (by name, the order of their index).
std::vector<Case> readCaseHeads(mapper::Querier& q, const domain::id::ProjectID& project, int64_t projectRowID,
                                std::string_view where) {
  std::vector<Case> cases;
  q.QueryFirstOfEach(headViewTable(),
                     fmt::format("SELECT c.id AS test_row_id, c.name AS test_name, v.id AS version_row_id, v.version_nr "
                                 "FROM test_cases c JOIN test_case_versions v ON v.test_case_id = c.id "
                                 "WHERE {} ORDER BY c.name, c.id, v.version_nr DESC",
                                 where),
                     {projectRowID}, 1, [&](headView& r) {
                       Case& c = cases.emplace_back();
                       c.Id = r.TestRowId;
                       c.ProjectID = projectRowID;
                       c.Name = std::move(r.TestName);
                       c.Project = project;
                       domain::test::CaseVersion& v = c.TestCaseVersions.emplace_back();
                       v.VersionNr = r.VersionNr;
                       v.Case = c.ID();
                     });
  auto c = cases.begin();
  q.QueryEach(variantLinkViewTable(),
              fmt::format("SELECT c.id AS test_row_id, l.sut_version, l.sut_variant FROM test_cases c "
                          "JOIN test_case_version_project_variants l ON l.test_case_version = "
                          "(SELECT x.id FROM test_case_versions x WHERE x.test_case_id = c.id "
                          "ORDER BY x.version_nr DESC LIMIT 1) "
                          "WHERE {} ORDER BY c.name, c.id, l.sut_version, l.sut_variant",
                          where),
              {projectRowID}, [&](variantLinkView& l) {
                while (c != cases.end() && c->Id != l.TestRowId) ++c;
                if (c == cases.end()) return;
                domain::project::Version& sut = c->TestCaseVersions.front().Versions[l.SutVersion];
                sut.Name = l.SutVersion;
                if (!domain::test::ContainsVariant(sut.Variants, l.SutVariant)) {
                  sut.Variants.push_back({std::move(l.SutVariant)});
                }
              });
  return cases;
}

}  // namespace

std::optional<domain::project::Project> DashboardSQL::GetProject(const domain::id::ProjectID& id) const {
  return ProjectsSQL(*e_).Get(id);
}

std::vector<CaseExecutionProtocol> DashboardSQL::NewestCaseProtocols(const domain::id::ProjectID& project,
                                                                     const std::string& variant) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return readNewest<CaseExecutionProtocol>(q, project, variant, true); });
}

std::vector<SequenceExecutionProtocol> DashboardSQL::NewestSequenceProtocols(const domain::id::ProjectID& project,
                                                                             const std::string& variant) const {
  return InReadTransaction(
      *e_, [&](mapper::Querier& q) { return readNewest<SequenceExecutionProtocol>(q, project, variant, false); });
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
