#include "store/dashboard.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/project_rows.h"
#include "store/projects.h"
#include "store/protocol_reader.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::dashboard::NewestRun;
using domain::dashboard::VariantHead;

namespace {

// What a cell shows of a newest run, with its test's row id.
struct runView {
  int64_t TestRowId = 0;
  std::string SUTVersion;
  int ProtocolNr = 0;
  std::string Result;
};

const mapper::Table<runView>& runViewTable() {
  static const auto t = mapper::Table<runView>("RunView")
                            .Column("TestRowId", &runView::TestRowId)
                            .Column("SUTVersion", &runView::SUTVersion)
                            .Column("ProtocolNr", &runView::ProtocolNr)
                            .Column("Result", &runView::Result);
  return t;
}

// A sequence with its newest version's row id (0 without versions).
struct headView {
  int64_t TestRowId = 0;
  std::string TestName;
  int64_t VersionRowId = 0;
};

const mapper::Table<headView>& headViewTable() {
  static const auto t = mapper::Table<headView>("HeadView")
                            .Column("TestRowId", &headView::TestRowId)
                            .Column("TestName", &headView::TestName)
                            .Column("VersionRowId", &headView::VersionRowId);
  return t;
}

// A case's newest version with one SUT version it lists with the variant,
// where Listed; a version that lists none with it has one row without.
struct variantLinkView {
  int64_t TestRowId = 0;
  std::string TestName;
  bool Listed = false;
  std::string SutVersion;
};

const mapper::Table<variantLinkView>& variantLinkViewTable() {
  static const auto t = mapper::Table<variantLinkView>("VariantLinkView")
                            .Column("TestRowId", &variantLinkView::TestRowId)
                            .Column("TestName", &variantLinkView::TestName)
                            .Column("Listed", &variantLinkView::Listed)
                            .Column("SutVersion", &variantLinkView::SutVersion);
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

// The newest case runs are kept by the run writes, one row each: one range
// of their key, by case row and SUT version.
constexpr const char* kNewestCaseRunsSQL =
    "SELECT r.test_case AS test_row_id, r.sut_version, r.protocol_nr, r.result FROM newest_case_runs r "
    "WHERE r.project_row_id = ? AND r.sut_variant = ? ORDER BY r.project_row_id, r.sut_variant, r.test_case, "
    "r.sut_version";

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
      "SELECT r.test_sequence AS test_row_id, r.sut_version, r.protocol_nr, r.result FROM test_sequence_protocols r "
      "WHERE r.project_row_id = ? AND r.sut_variant = ? AND r.execution_date <> '' AND {} "
      "ORDER BY r.test_sequence, r.sut_version, r.execution_date DESC, r.id DESC",
      wholeSequenceProtocolSQL("r"));
  return sql;
}
constexpr int kNewestGroupColumns = 2;

std::vector<NewestRun> readNewest(mapper::Querier& q, const domain::id::ProjectID& project, const std::string& variant,
                                  bool isCase) {
  const int64_t projectRowID = lookupProjectRowID(q, project);
  std::vector<NewestRun> out;
  const auto each = [&](runView& r) {
    NewestRun& run = out.emplace_back();
    run.Test = r.TestRowId;
    run.SUTVersion = std::move(r.SUTVersion);
    run.ProtocolNr = r.ProtocolNr;
    run.Result = domain::test::GetResultFromString(r.Result);
  };
  if (isCase) {
    q.QueryEach(runViewTable(), kNewestCaseRunsSQL, {projectRowID, variant}, each);
  } else {
    q.QueryFirstOfEach(runViewTable(), newestSequenceRunsSQL(), {projectRowID, variant}, kNewestGroupColumns, each);
  }
  return out;
}

// The heads of the project's cases that `where` chooses (a condition on the
// kept newest versions under the alias h with its values, or none), by
// name: one read of the newest versions in the order of their key, each
// with the SUT versions it lists with the variant, by name (the order of
// the links' index).
std::vector<VariantHead> readCaseHeads(mapper::Querier& q, int64_t projectRowID, const std::string& variant,
                                       std::string_view where = {}, const mapper::Args& whereArgs = {}) {
  mapper::Args args{variant, projectRowID};
  args.insert(args.end(), whereArgs.begin(), whereArgs.end());
  std::vector<VariantHead> heads;
  q.QueryEach(variantLinkViewTable(),
              fmt::format("SELECT h.test_case AS test_row_id, h.name AS test_name, l.id IS NOT NULL AS listed, "
                          "l.sut_version FROM newest_case_versions h "
                          "LEFT JOIN test_case_version_project_variants l ON l.test_case_version = h.version_id "
                          "AND l.sut_variant = ? WHERE h.project_id = ?{} ORDER BY h.project_id, h.name, l.sut_version",
                          where.empty() ? std::string() : fmt::format(" AND {}", where)),
              args, [&](variantLinkView& l) {
                if (heads.empty() || heads.back().Row != l.TestRowId) {
                  VariantHead& h = heads.emplace_back();
                  h.Row = l.TestRowId;
                  h.Name = std::move(l.TestName);
                }
                if (l.Listed) heads.back().Versions.push_back(std::move(l.SutVersion));
              });
  return heads;
}

}  // namespace

std::optional<domain::project::Project> DashboardSQL::GetProject(const domain::id::ProjectID& id) const {
  return ProjectsSQL(*e_).Get(id);
}

std::vector<NewestRun> DashboardSQL::NewestCaseRuns(const domain::id::ProjectID& project,
                                                    const std::string& variant) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) { return readNewest(q, project, variant, true); });
}

std::vector<NewestRun> DashboardSQL::NewestSequenceRuns(const domain::id::ProjectID& project,
                                                        const std::string& variant) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) { return readNewest(q, project, variant, false); });
}

std::vector<VariantHead> DashboardSQL::CaseHeads(const domain::id::ProjectID& project,
                                                 const std::string& variant) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return readCaseHeads(q, lookupProjectRowID(q, project), variant);
  });
}

std::vector<VariantHead> DashboardSQL::SequenceHeads(const domain::id::ProjectID& project,
                                                     const std::string& variant) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRowID = lookupProjectRowID(q, project);
    constexpr std::string_view newestVersions =
        "SELECT v.id FROM test_sequences s JOIN test_sequence_versions v ON v.test_sequence_id = s.id "
        "WHERE s.project_id = ? AND v.version_nr = "
        "(SELECT max(x.version_nr) FROM test_sequence_versions x WHERE x.test_sequence_id = s.id)";
    const auto rows = q.QueryRows(
        headViewTable(),
        "SELECT s.id AS test_row_id, s.name AS test_name, v.id AS version_row_id "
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
    // The cases of the sequences that have a version; the others count for none.
    std::unordered_map<int64_t, std::vector<std::string>> versionsOf;
    for (VariantHead& c : readCaseHeads(q, projectRowID, variant,
                                        fmt::format("h.test_case IN (SELECT l.test_case FROM "
                                                    "test_sequence_version_test_cases l "
                                                    "WHERE l.test_sequence_version IN ({}))",
                                                    newestVersions),
                                        {projectRowID})) {
      versionsOf.emplace(c.Row, std::move(c.Versions));
    }
    std::unordered_map<int64_t, std::vector<const std::vector<std::string>*>> casesOf;  // by sequence version row id
    for (const sequenceCaseView& l : links) {
      const auto c = versionsOf.find(l.CaseRowId);
      if (c != versionsOf.end()) casesOf[l.VersionRowId].push_back(&c->second);
    }

    std::vector<VariantHead> sequences;
    sequences.reserve(rows.size());
    for (const headView& r : rows) {
      VariantHead& s = sequences.emplace_back();
      s.Row = r.TestRowId;
      s.Name = r.TestName;
      if (r.VersionRowId != 0) s.Versions = domain::dashboard::CommonVersions(casesOf[r.VersionRowId]);
    }
    return sequences;
  });
}

}  // namespace vrn::store
