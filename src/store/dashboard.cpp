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

// A case's newest version with one of the SUT variants it lists, by the
// names the version keeps; the names are empty for a version that lists none.
struct variantLinkView {
  int64_t TestRowId = 0;
  std::string TestName;
  int VersionNr = 0;
  std::string SutVersion;
  std::string SutVariant;
};

const mapper::Table<variantLinkView>& variantLinkViewTable() {
  static const auto t = mapper::Table<variantLinkView>("VariantLinkView")
                            .Column("TestRowId", &variantLinkView::TestRowId)
                            .Column("TestName", &variantLinkView::TestName)
                            .Column("VersionNr", &variantLinkView::VersionNr)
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

// A project's sequence runs of one variant that are whole, in the order of
// the index the protocol table has for it, read from the index alone with
// no sort: by test row and SUT version, each group's newest run first and,
// among runs of one date, the one stored last first. So the first row of
// each group is its newest run, and the others are passed over without
// being read. Dates are stored as "YYYY-MM-DD hh:mm:ss" in UTC, so their
// text order is their time order; a run without a date is stored with the
// empty text.
const std::string& newestSequenceRunsSQL() {
  static const std::string sql = fmt::format(
      "SELECT r.test_sequence AS test_row_id, r.sut_version, r.sut_variant, r.execution_date, r.protocol_nr, "
      "r.test_version, r.result FROM test_sequence_protocols r WHERE r.project_row_id = ? AND r.sut_variant = ? "
      "AND r.execution_date <> '' AND {} ORDER BY r.test_sequence, r.sut_version, r.execution_date DESC, r.id DESC",
      wholeSequenceProtocolSQL("r"));
  return sql;
}
constexpr int kNewestGroupColumns = 3;

// The newest case runs are kept by the run writes, one row each: one range
// of their key, by case row and SUT version.
constexpr const char* kNewestCaseRunsSQL =
    "SELECT r.test_case AS test_row_id, r.sut_version, r.sut_variant, r.execution_date, r.protocol_nr, "
    "r.test_version, r.result FROM newest_case_runs r WHERE r.project_row_id = ? AND r.sut_variant = ? "
    "ORDER BY r.project_row_id, r.sut_variant, r.test_case, r.sut_version";

template <class Protocol>
std::vector<Protocol> readNewest(mapper::Querier& q, const domain::id::ProjectID& project, const std::string& variant,
                                 bool isCase) {
  const int64_t projectRowID = lookupProjectRowID(q, project);
  const auto names = testNames(q, isCase ? "test_cases" : "test_sequences", projectRowID);
  auto name = names.begin();  // the runs come by test row id, as the names do
  std::vector<Protocol> out;
  const auto each = [&](newestView& r) {
                       while (name != names.end() && name->first < r.TestRowId) ++name;
                       if (name == names.end() || name->first != r.TestRowId) return;  // not a test of the project
                       Protocol& p = out.emplace_back();
                       p.TestVersion = {domain::id::TestID(project, name->second, isCase), r.TestVersion};
                       p.ProtocolNr = r.ProtocolNr;
                       p.SUTVersion = std::move(r.SUTVersion);
                       p.SUTVariant = std::move(r.SUTVariant);
                       p.ExecutionDate = r.ExecutionDate;
                       p.Result = domain::test::GetResultFromString(r.Result);
  };
  if (isCase) {
    q.QueryEach(newestViewTable(), kNewestCaseRunsSQL, {projectRowID, variant}, each);
  } else {
    q.QueryFirstOfEach(newestViewTable(), newestSequenceRunsSQL(), {projectRowID, variant}, kNewestGroupColumns, each);
  }
  return out;
}

// The heads of the project's cases that `where` chooses (a condition on the
// kept newest versions under the alias h with its values, or none), by
// name: one read of the newest versions in the order of their key, each
// with the SUT variants it lists as the version keeps them (by name, the
// order of their index); only those of one variant when one is given.
std::vector<Case> readCaseHeads(mapper::Querier& q, const domain::id::ProjectID& project, int64_t projectRowID,
                                const std::string* variant, std::string_view where = {},
                                const mapper::Args& whereArgs = {}) {
  mapper::Args args;
  if (variant) args.emplace_back(*variant);
  args.emplace_back(projectRowID);
  args.insert(args.end(), whereArgs.begin(), whereArgs.end());
  std::vector<Case> cases;
  q.QueryEach(variantLinkViewTable(),
              fmt::format("SELECT h.test_case AS test_row_id, h.name AS test_name, h.version_nr, "
                          "COALESCE(l.sut_version, '') AS sut_version, COALESCE(l.sut_variant, '') AS sut_variant "
                          "FROM newest_case_versions h "
                          "LEFT JOIN test_case_version_project_variants l ON l.test_case_version = h.version_id{} "
                          "WHERE h.project_id = ?{} ORDER BY h.project_id, h.name, l.sut_version, l.sut_variant",
                          variant ? " AND l.sut_variant = ?" : "",
                          where.empty() ? std::string() : fmt::format(" AND {}", where)),
              args, [&](variantLinkView& l) {
                if (cases.empty() || cases.back().Id != l.TestRowId) {
                  Case& c = cases.emplace_back();
                  c.Id = l.TestRowId;
                  c.ProjectID = projectRowID;
                  c.Name = std::move(l.TestName);
                  c.Project = project;
                  domain::test::CaseVersion& v = c.TestCaseVersions.emplace_back();
                  v.VersionNr = l.VersionNr;
                  v.Case = c.ID();
                }
                if (l.SutVersion.empty() && l.SutVariant.empty()) return;  // a version that lists none
                domain::project::Version& sut = cases.back().TestCaseVersions.front().Versions[l.SutVersion];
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

std::vector<Case> DashboardSQL::CaseHeads(const domain::id::ProjectID& project, const std::string& variant) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRowID = lookupProjectRowID(q, project);
    return readCaseHeads(q, project, projectRowID, &variant);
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
    for (Case& c : readCaseHeads(q, project, projectRowID, nullptr,
                                 fmt::format("h.test_case IN (SELECT l.test_case FROM test_sequence_version_test_cases l "
                                             "WHERE l.test_sequence_version IN ({}))",
                                             newestVersions),
                                 {projectRowID})) {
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
