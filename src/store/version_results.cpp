#include "store/version_results.h"


#include "store/project_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;

namespace {

// A case that applies to the version, with its newest run for it.
struct versionView {
  std::string TestName;
  int64_t LastProtocolId = 0;  // 0: no run for the version
  std::string LastResult;
};

const mapper::Table<versionView>& versionViewTable() {
  static const auto t = mapper::Table<versionView>("VersionView")
                            .Column("TestName", &versionView::TestName)
                            .Column("LastProtocolId", &versionView::LastProtocolId)
                            .Column("LastResult", &versionView::LastResult);
  return t;
}

// The case writes and the run writes keep, per case and SUT version,
// whether the case's newest version lists it and the result of its run
// stored last for it: the answer is one range of that table's key, in
// name order.
constexpr const char* kConcernedSQL =
    "SELECT name AS test_name, last_protocol_id, last_result FROM case_version_reports "
    "WHERE project_row_id = ? AND sut_version = ? AND concerned = 1 ORDER BY project_row_id, sut_version, name";

template <class Each>
void eachConcerned(mapper::Querier& q, const domain::id::ProjectID& project, const std::string& version,
                   const Each& each) {
  q.QueryEach(versionViewTable(), kConcernedSQL, {lookupProjectRowID(q, project), version}, each);
}

}  // namespace

std::vector<std::string> VersionResultsSQL::ConcernedCases(const domain::id::ProjectID& project,
                                                           const std::string& version) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    std::vector<std::string> names;
    eachConcerned(q, project, version, [&](versionView& r) { names.push_back(std::move(r.TestName)); });
    return names;
  });
}

std::vector<std::pair<std::string, std::optional<domain::test::Result>>> VersionResultsSQL::NewestResults(
    const domain::id::ProjectID& project, const std::string& version) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    std::vector<std::pair<std::string, std::optional<domain::test::Result>>> out;
    eachConcerned(q, project, version, [&](versionView& r) {
      std::optional<domain::test::Result> result;
      if (r.LastProtocolId != 0) result = domain::test::GetResultFromString(r.LastResult);
      out.emplace_back(std::move(r.TestName), result);
    });
    return out;
  });
}

}  // namespace vrn::store
