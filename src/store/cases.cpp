#include "store/cases.h"

#include "store/case_reader.h"
#include "store/case_rows.h"
#include "store/project_rows.h"
#include "store/sut_version_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::CaseVersion;

namespace {

void saveSteps(mapper::Querier& q, int64_t versionRowID, const std::vector<domain::test::Step>& steps) {
  std::vector<stepRow> rows;
  rows.reserve(steps.size());
  for (const auto& s : steps) rows.push_back({0, versionRowID, s.Index, s.Action, s.ExpectedResult});
  q.InsertMany(stepsTable(), rows);
}

void saveSUTVariants(mapper::Querier& q, int64_t projectRowID, int64_t versionRowID,
                     const domain::test::SUTVersions& versions) {
  std::vector<caseVersionSUTVariantRow> links;
  for (const auto& [name, sut] : versions) {
    const int64_t sutRowID = lookupSUTVersionRowID(q, projectRowID, sut.Name);
    std::vector<std::string> names;
    for (const auto& v : sut.Variants) names.push_back(v.Name);
    for (const int64_t variant : lookupSUTVariantRowIDs(q, sutRowID, names))
      links.push_back({0, versionRowID, variant});
  }
  q.InsertMany(caseVersionVariantsTable(), links);
}

void saveVersion(mapper::Querier& q, int64_t projectRowID, int64_t caseRowID, CaseVersion& v) {
  caseVersionRow row{0,         caseRowID, v.VersionNr,   v.Description, v.Duration.Nanoseconds(),
                     v.Message, v.IsMinor, v.CreationDate};
  q.Insert(caseVersionsTable(), row);
  saveSteps(q, row.ID, v.Steps);
  savePreconditions(q, caseKind(), row.ID, v.Preconditions);
  saveSUTVariants(q, projectRowID, row.ID, v.Versions);
}

}  // namespace

void insertNewVersions(mapper::Querier& q, const savedTest& saved, Case& c) {
  c.Id = saved.rowID;
  c.ProjectID = saved.projectRowID;
  for (std::size_t i = saved.newVersions; i-- > 0;) {
    saveVersion(q, saved.projectRowID, saved.rowID, c.TestCaseVersions[i]);
  }
}

namespace {

// The operation on a copy of c, which takes the row ids only once it committed.
template <class Save>
void saveCopy(mapper::Engine& e, Case& c, Save save) {
  Case saved = c;
  InTransaction(e, [&](mapper::Querier& q) { insertNewVersions(q, save(q, saved), saved); });
  c = std::move(saved);
}

}  // namespace

void CasesSQL::Add(Case& c) const {
  saveCopy(*e_, c, [](mapper::Querier& q, const Case& s) {
    return saveTest(q, caseKind(), s.Project, s.Name, s.Labels, s.TestCaseVersions.size());
  });
}

void CasesSQL::Create(Case& c) const {
  saveCopy(*e_, c, [](mapper::Querier& q, const Case& s) {
    return createTest(q, caseKind(), s.Project, s.Name, s.Labels, s.TestCaseVersions.size());
  });
}

void CasesSQL::SaveEdit(const domain::id::TestID& from, int basedOn, Case& c) const {
  checkSameProject(from, c.Project, caseKind());
  saveCopy(*e_, c, [&](mapper::Querier& q, const Case& s) {
    return editTest(q, caseKind(), from, s.Name, basedOn, s.TestCaseVersions.size());
  });
}

void CasesSQL::SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveTestLabels(q, caseKind(), id, labels); });
}

void CasesSQL::Delete(const Case& c) const {
  InTransaction(*e_, [&](mapper::Querier& q) { deleteTest(q, caseKind(), c.ID()); });
}

bool CasesSQL::Exists(const domain::id::TestID& id) const { return getCaseRowByTestID(*e_, id).has_value(); }

std::optional<Case> CasesSQL::Get(const domain::id::TestID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<Case> {
    const auto row = getCaseRowByTestID(q, id);
    if (!row) return std::nullopt;
    auto cases = readCases(q, oneTest(row->Id), id);
    if (cases.empty()) return std::nullopt;
    return std::move(cases.front());
  });
}

std::vector<Case> CasesSQL::List(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return readCases(q, testsOfProject(caseKind(), lookupProjectRowID(q, project)), project);
  });
}

void CasesSQL::Rename(const domain::id::TestID& from, const domain::id::TestID& to) const {
  InTransaction(*e_, [&](mapper::Querier& q) { renameTest(q, caseKind(), from, to); });
}

}  // namespace vrn::store
