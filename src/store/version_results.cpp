#include "store/version_results.h"

#include <algorithm>

#include "store/project_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;

namespace {

// A case that applies to the version, or a case's run for it.
struct versionView {
  int64_t TestRowId = 0;
  std::string TestName;
  std::string Result;
};

const mapper::Table<versionView>& versionViewTable() {
  static const auto t = mapper::Table<versionView>("VersionView")
                            .Column("TestRowId", &versionView::TestRowId)
                            .Column("TestName", &versionView::TestName)
                            .Column("Result", &versionView::Result);
  return t;
}

// The project's cases by name, through the key on the project and the name,
// each tried once: its newest version by the key on the case and the number,
// then that version's link to the SUT version by the key of the links.
constexpr const char* kConcernedSQL =
    "SELECT c.id AS test_row_id, c.name AS test_name FROM test_cases c "
    "WHERE c.project_id = ? AND EXISTS (SELECT 1 FROM test_case_version_project_variants l "
    "WHERE l.sut_version = ? AND l.test_case_version = (SELECT v.id FROM test_case_versions v "
    "WHERE v.test_case_id = c.id ORDER BY v.version_nr DESC LIMIT 1)) "
    "ORDER BY c.name";

// The project's runs for the version, from the index made for this read
// alone: by case, each case's runs stored last first. The first row of each
// case is its newest run; the others are passed over unread.
constexpr const char* kNewestSQL =
    "SELECT p.test_case AS test_row_id, p.result FROM test_case_protocols p "
    "WHERE p.project_row_id = ? AND p.sut_version = ? ORDER BY p.test_case, p.id DESC";

std::vector<std::pair<int64_t, std::string>> concerned(mapper::Querier& q, int64_t projectRowID,
                                                       const std::string& version) {
  std::vector<std::pair<int64_t, std::string>> cases;
  q.QueryEach(versionViewTable(), kConcernedSQL, {projectRowID, version},
              [&](versionView& r) { cases.emplace_back(r.TestRowId, std::move(r.TestName)); });
  return cases;
}

}  // namespace

std::vector<std::string> VersionResultsSQL::ConcernedCases(const domain::id::ProjectID& project,
                                                           const std::string& version) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    std::vector<std::string> names;
    for (auto& [id, name] : concerned(q, lookupProjectRowID(q, project), version)) names.push_back(std::move(name));
    return names;
  });
}

std::vector<std::pair<std::string, std::optional<domain::test::Result>>> VersionResultsSQL::NewestResults(
    const domain::id::ProjectID& project, const std::string& version) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    const int64_t projectRowID = lookupProjectRowID(q, project);
    auto cases = concerned(q, projectRowID, version);
    // By case row id, as the index gives them.
    std::vector<std::pair<int64_t, domain::test::Result>> newest;
    q.QueryFirstOfEach(versionViewTable(), kNewestSQL, {projectRowID, version}, 1, [&](versionView& r) {
      newest.emplace_back(r.TestRowId, domain::test::GetResultFromString(r.Result));
    });
    std::vector<std::pair<std::string, std::optional<domain::test::Result>>> out;
    out.reserve(cases.size());
    for (auto& [id, name] : cases) {
      const auto run = std::lower_bound(newest.begin(), newest.end(), id,
                                        [](const auto& entry, int64_t key) { return entry.first < key; });
      std::optional<domain::test::Result> result;
      if (run != newest.end() && run->first == id) result = run->second;
      out.emplace_back(std::move(name), result);
    }
    return out;
  });
}

}  // namespace vrn::store
