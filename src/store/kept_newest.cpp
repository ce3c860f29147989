/*
 * Holds one recomputing SELECT per kept table and compares its result with the table's rows in
 * both directions. KeptNewestDifferences puts the strings of each kTables entry into the same two
 * EXCEPT queries, and each row that comes back becomes one line of text. It only reads, through
 * the caller's querier, so it sees the state that this querier sees.
 */
#include "store/kept_newest.h"

#include <fmt/format.h>

#include <tuple>

namespace vrn::store {

namespace {

// Each table's columns, and the same columns computed from the stored rows
// as directly as SQL says it, with no use of the kept tables.
struct keptTable {
  const char* name;
  // In the order of the SELECT list in computed: the names are matched to it by position alone.
  const char* columns;
  const char* computed;
};

// A newest run is one for which no other dated run of the same project, variant, case and SUT
// version has a later date, or the same date and a higher id. A version report takes its last run
// by id alone, so an undated run counts there; a pair with no run gets 0 and ''. The UNION lets a
// pair appear once, whether a link, a run or both call for it.
const keptTable kTables[] = {
    {"newest_case_versions", "project_id, name, test_case, version_id, version_nr, message, is_minor, creation_date",
     "SELECT c.project_id, c.name, c.id, v.id, v.version_nr, v.message, v.is_minor, v.creation_date "
     "FROM test_cases c JOIN test_case_versions v ON v.test_case_id = c.id "
     "WHERE v.version_nr = (SELECT max(x.version_nr) FROM test_case_versions x WHERE x.test_case_id = c.id)"},
    {"newest_case_runs",
     "project_row_id, sut_variant, test_case, sut_version, protocol_id, execution_date, protocol_nr, test_version, "
     "result",
     "SELECT p.project_row_id, p.sut_variant, p.test_case, p.sut_version, p.id, p.execution_date, p.protocol_nr, "
     "p.test_version, p.result FROM test_case_protocols p WHERE p.execution_date <> '' AND NOT EXISTS ("
     "SELECT 1 FROM test_case_protocols o WHERE o.project_row_id = p.project_row_id "
     "AND o.sut_variant = p.sut_variant AND o.test_case = p.test_case AND o.sut_version = p.sut_version "
     "AND o.execution_date <> '' AND (o.execution_date > p.execution_date "
     "OR (o.execution_date = p.execution_date AND o.id > p.id)))"},
    {"case_version_reports", "project_row_id, sut_version, name, test_case, concerned, last_protocol_id, last_result",
     "SELECT c.project_id, k.sut_version, c.name, c.id, "
     "EXISTS (SELECT 1 FROM test_case_version_project_variants l WHERE l.sut_version = k.sut_version "
     "AND l.test_case_version = (SELECT v.id FROM test_case_versions v WHERE v.test_case_id = c.id "
     "ORDER BY v.version_nr DESC LIMIT 1)), "
     "COALESCE((SELECT max(p.id) FROM test_case_protocols p WHERE p.test_case = c.id "
     "AND p.sut_version = k.sut_version), 0), "
     "COALESCE((SELECT p.result FROM test_case_protocols p WHERE p.test_case = c.id "
     "AND p.sut_version = k.sut_version ORDER BY p.id DESC LIMIT 1), '') "
     "FROM (SELECT l.sut_version, v.test_case_id AS test_case FROM test_case_versions v "
     "JOIN test_case_version_project_variants l ON l.test_case_version = v.id "
     "WHERE v.version_nr = (SELECT max(x.version_nr) FROM test_case_versions x WHERE x.test_case_id = v.test_case_id) "
     "UNION SELECT p.sut_version, p.test_case FROM test_case_protocols p) k "
     "JOIN test_cases c ON c.id = k.test_case"},
};

}  // namespace

std::vector<std::string> KeptNewestDifferences(platform::mapper::Querier& q) {
  std::vector<std::string> out;
  for (const keptTable& t : kTables) {
    const std::string computed = fmt::format("WITH computed ({0}) AS ({1}) ", t.columns, t.computed);
    // EXCEPT looks one way only, so both orders are needed: a missing kept row shows as
    // "computed", a surplus one as "kept", a wrong one as both.
    for (const auto& [which, from, other] : {std::tuple{"kept", t.name, "computed"}, std::tuple{"computed", "computed", t.name}}) {
      // EXCEPT compares whole rows and takes two NULLs as equal; json_array folds the row into the
      // one text column r.
      const std::string sql = fmt::format("{0}SELECT json_array({1}) AS r FROM (SELECT {1} FROM {2} EXCEPT SELECT {1} FROM {3})",
                                          computed, t.columns, from, other);
      for (const auto& row : q.Query(sql)) out.push_back(fmt::format("{}: {} {}", t.name, which, row.Text("r")));
    }
  }
  return out;
}

}  // namespace vrn::store
