#include "store/cases.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/text/text.h"
#include "store/case_reader.h"
#include "store/case_rows.h"
#include "store/errors.h"
#include "store/project_rows.h"
#include "store/sut_version_rows.h"
#include "store/test_batches.h"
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

// The links of a version made now: to the project's variants of the names
// given, which the links keep by name, so that the project's rows may
// change and the version stays. A SUT version the project does not have is
// the Invalid failure: the version names what the client must choose again,
// also when another request dropped it after the handler's own check.
std::vector<caseVersionSUTVariantRow> projectLinks(mapper::Querier& q, int64_t projectRowID, int64_t versionRowID,
                                                   const domain::test::SUTVersions& versions) {
  std::vector<caseVersionSUTVariantRow> links;
  for (const auto& [name, sut] : versions) {
    const auto found = findSUTVersionRowID(q, projectRowID, sut.Name);
    if (!found) {
      throw Error(failure::Kind::Invalid, fmt::format("no version with name {}", platform::text::Quote(sut.Name)),
                  failure::Subject::SUTVersion);
    }
    const int64_t sutRowID = *found;
    std::vector<std::string> names;
    for (const auto& v : sut.Variants) names.push_back(v.Name);
    for (sutVariantRow& variant : lookupSUTVariantRows(q, sutRowID, names)) {
      links.push_back({0, versionRowID, sut.Name, std::move(variant.Name)});
    }
  }
  return links;
}

// The links of a copied version: its names in its own order, each once.
std::vector<caseVersionSUTVariantRow> listedLinks(int64_t versionRowID, const domain::test::SUTVersions& versions) {
  std::vector<caseVersionSUTVariantRow> links;
  for (const auto& [name, sut] : versions) {
    std::vector<domain::project::Variant> seen;
    for (const auto& v : sut.Variants) {
      if (domain::test::ContainsVariant(seen, v.Name)) continue;
      seen.push_back(v);
      links.push_back({0, versionRowID, sut.Name, v.Name});
    }
  }
  return links;
}

void saveSUTVariants(mapper::Querier& q, int64_t projectRowID, int64_t versionRowID,
                     const domain::test::SUTVersions& versions, sutNames names) {
  q.InsertMany(caseVersionVariantsTable(), names == sutNames::asListed
                                               ? listedLinks(versionRowID, versions)
                                               : projectLinks(q, projectRowID, versionRowID, versions));
}

// See CasesSQL::SequencesHolding. Most cases are kept by none: whether any
// keeps it is one look at the places of sequence versions and one at the
// case's runs tied to a sequence run (the index on the case and the tie
// holds those apart from its other runs); only then are names read.
std::vector<std::string> sequencesHolding(mapper::Querier& q, int64_t caseRowID) {
  const auto held = q.Query(
      "SELECT EXISTS (SELECT 1 FROM test_sequence_version_test_cases WHERE test_case = ?) "
      "OR EXISTS (SELECT 1 FROM test_case_protocols WHERE test_case = ? AND test_sequence <> 0) AS held",
      {caseRowID, caseRowID});
  if (held.empty() || held[0].Int("held") == 0) return {};
  std::vector<std::string> names;
  for (const auto& r : q.Query("SELECT s.name FROM test_sequences s WHERE s.id IN ("
                               "SELECT v.test_sequence_id FROM test_sequence_version_test_cases l "
                               "JOIN test_sequence_versions v ON v.id = l.test_sequence_version WHERE l.test_case = ? "
                               "UNION SELECT sp.test_sequence FROM test_case_protocols cp "
                               "JOIN test_sequence_protocols sp ON sp.id = cp.test_sequence "
                               "WHERE cp.test_case = ? AND cp.test_sequence <> 0) "
                               "ORDER BY s.name",
                               {caseRowID, caseRowID})) {
    names.push_back(r.Text("name"));
  }
  return names;
}

// A version and its SUT links are only ever inserted, and go only with their
// case: the kept newest versions and build reports (10_kept_newest.sql)
// follow them by triggers on insert alone. A write that updated or deleted
// one on its own would leave those showing what is no longer stored.
void saveVersion(mapper::Querier& q, int64_t projectRowID, int64_t caseRowID, CaseVersion& v, sutNames names) {
  caseVersionRow row{0,         caseRowID, v.VersionNr,   v.Description, v.Duration.Nanoseconds(),
                     v.Message, v.IsMinor, v.CreationDate};
  q.Insert(caseVersionsTable(), row);
  saveSteps(q, row.ID, v.Steps);
  savePreconditions(q, caseKind(), row.ID, v.Preconditions);
  saveSUTVariants(q, projectRowID, row.ID, v.Versions, names);
}

}  // namespace

void insertNewVersions(mapper::Querier& q, const savedTest& saved, Case& c, sutNames names) {
  c.Id = saved.rowID;
  c.ProjectID = saved.projectRowID;
  for (std::size_t i = saved.newVersions; i-- > 0;) {
    saveVersion(q, saved.projectRowID, saved.rowID, c.TestCaseVersions[i], names);
  }
}

namespace {

// The operation on a copy of c, which takes the row ids only once it committed.
template <class Save>
void saveCopy(mapper::Engine& e, Case& c, Save save, sutNames names = sutNames::ofProject) {
  Case saved = c;
  InTransaction(e, [&](mapper::Querier& q) { insertNewVersions(q, save(q, saved), saved, names); });
  c = std::move(saved);
}

savedTest createCaseRow(mapper::Querier& q, const Case& c) {
  return createTest(q, caseKind(), c.Project, c.Name, c.Labels, c.TestCaseVersions.size());
}

}  // namespace

void CasesSQL::Add(Case& c) const {
  saveCopy(*e_, c, [](mapper::Querier& q, const Case& s) {
    return saveTest(q, caseKind(), s.Project, s.Name, s.Labels, s.TestCaseVersions.size());
  });
}

void CasesSQL::Create(Case& c) const { saveCopy(*e_, c, createCaseRow); }

void CasesSQL::CreateCopy(Case& c) const { saveCopy(*e_, c, createCaseRow, sutNames::asListed); }

void CasesSQL::SaveEdit(const domain::id::TestID& from, int basedOn, Case& c) const {
  checkSameProject(from, c.Project, caseKind());
  saveCopy(*e_, c, [&](mapper::Querier& q, const Case& s) {
    return editTest(q, caseKind(), from, s.Id, s.Name, basedOn, s.TestCaseVersions.size());
  });
}

void CasesSQL::SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveTestLabels(q, caseKind(), id, labels); });
}

void CasesSQL::Delete(const Case& c) const {
  InTransaction(*e_, [&](mapper::Querier& q) {
    const auto holding = sequencesHolding(q, lookupCaseRowID(q, c.ID()));
    if (!holding.empty()) {
      std::vector<std::string> quoted;
      for (const auto& name : holding) quoted.push_back(platform::text::Quote(name));
      throw Error(failure::Kind::Held,
                  fmt::format("the test case {} is kept by the test sequences {}", platform::text::Quote(c.Name),
                              fmt::join(quoted, ", ")),
                  failure::Subject::TestCase, holding);
    }
    deleteTest(q, caseKind(), c.ID());
  });
}

std::vector<std::string> CasesSQL::SequencesHolding(const domain::id::TestID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::vector<std::string> {
    const auto row = getCaseRowByTestID(q, id);
    if (!row) return {};
    return sequencesHolding(q, row->Id);
  });
}

bool CasesSQL::Exists(const domain::id::TestID& id) const { return getCaseRowByTestID(*e_, id).has_value(); }

std::optional<Case> CasesSQL::GetByRow(const domain::id::ProjectID& project, int64_t row) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<Case> {
    const auto test = getTestRowByID(q, caseKind(), row);
    if (!test || getProjectRowID(q, project) != test->ProjectID) return std::nullopt;
    auto found = readCases(q, oneTest(test->Id), project);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
  });
}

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

std::unique_ptr<ports::Batches<Case>> CasesSQL::CaseBatchesOf(const domain::id::ProjectID& project) const {
  return std::make_unique<testBatches<Case>>(*e_, caseKind(), project, readCases);
}

void CasesSQL::Rename(const domain::id::TestID& from, const domain::id::TestID& to) const {
  InTransaction(*e_, [&](mapper::Querier& q) { renameTest(q, caseKind(), from, to); });
}

}  // namespace vrn::store
