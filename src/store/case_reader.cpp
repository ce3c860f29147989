/*
 * Turns the rows of six queries over one shared scope into whole cases. readCases first reads
 * cases, versions, steps, preconditions, variant links and labels, then builds the cases and hangs
 * every other row on its parent through maps from row id to position. The queries must see the
 * same state of the database, since a child row whose parent is not in the maps makes the look-up
 * throw; CasesSQL therefore calls it inside a read transaction. eachCaseOfProject runs the same
 * read for one page of a project after another.
 */
#include "store/case_reader.h"

#include <fmt/format.h>

#include <unordered_map>

#include "domain/duration/duration.h"
#include "store/case_rows.h"
#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::CaseVersion;

namespace {

// Moves the texts out of the row, which is used up afterwards. Steps, preconditions and SUT
// versions stay empty here; readCases adds them from its other queries.
CaseVersion caseVersionFromRow(caseVersionRow& row, const domain::id::TestID& test) {
  CaseVersion v;
  v.VersionNr = row.VersionNr;
  v.Message = std::move(row.Message);
  v.IsMinor = row.IsMinor;
  v.Description = std::move(row.Description);
  v.Duration = domain::duration::Duration(row.Duration);
  v.CreationDate = row.CreationDate;
  v.Case = test;
  return v;
}

domain::test::Step stepFromRow(stepRow& row) {
  return {std::move(row.Action), std::move(row.ExpectedResult), row.StepIndex};
}

}  // namespace

std::vector<Case> readCases(mapper::Querier& q, const testScope& scope, const domain::id::ProjectID& project) {
  // Each list comes in the order of the joins' indexes, so that the database
  // need not sort what it reads.
  auto rows = q.QueryRows(
      casesTable(), fmt::format("SELECT * FROM test_cases WHERE {} ORDER BY name, id", scope.rows), scope.args);
  // The descending number decides the order of TestCaseVersions, because the rows are appended as
  // they come: the newest version ends up at the front, where insertNewVersions in the case store
  // expects the new ones.
  auto versions = q.QueryRows(
      caseVersionsTable(),
      fmt::format("SELECT * FROM test_case_versions WHERE test_case_id IN {} ORDER BY test_case_id, version_nr DESC",
                  scope.ids),
      scope.args);
  auto steps =
      q.QueryRows(stepsTable(),
                  fmt::format("SELECT s.* FROM test_steps s JOIN test_case_versions v ON v.id = s.test_case_version_id "
                              "WHERE v.test_case_id IN {} ORDER BY v.test_case_id, v.version_nr, s.step_index, s.id",
                              scope.ids),
                  scope.args);
  auto preconditions = q.QueryRows(
      caseKind().preconditions,
      fmt::format("SELECT p.* FROM test_case_preconditions p JOIN test_case_versions v ON v.id = p.test_version "
                  "WHERE v.test_case_id IN {} ORDER BY v.test_case_id, v.version_nr, p.id",
                  scope.ids),
      scope.args);
  // The variants of a version in the order of their links, which were
  // stored in the order the project first stored the variants.
  auto variants = q.QueryRows(caseVersionVariantsTable(),
                              fmt::format("SELECT l.* FROM test_case_version_project_variants l "
                                          "JOIN test_case_versions v ON v.id = l.test_case_version "
                                          "WHERE v.test_case_id IN {} ORDER BY v.test_case_id, v.version_nr, l.id",
                                          scope.ids),
                              scope.args);
  auto labels = readLabels(q, caseKind(), scope);

  std::vector<Case> cases;
  cases.reserve(rows.size());
  std::unordered_map<int64_t, std::size_t> caseAt;  // case row id -> position in cases
  for (caseRow& r : rows) {
    // Taken before emplace_back, so the size is the index the new case is about to get: 0 for the
    // first row, 1 for the second.
    caseAt[r.Id] = cases.size();
    Case& c = cases.emplace_back();
    c.Id = r.Id;
    c.ProjectID = r.ProjectID;
    c.Name = std::move(r.Name);
    c.Project = project;
  }
  // A version is remembered by two indexes and not by a pointer, since the vector of versions
  // grows while it is filled and may move its elements.
  struct position {
    std::size_t c, v;
  };
  std::unordered_map<int64_t, position> versionAt;  // version row id -> its case and place
  for (caseVersionRow& r : versions) {
    const std::size_t at = caseAt.at(r.TestCaseID);
    // The place is again the size before the push: the second version read for the case at index 4
    // is kept as {4, 1}.
    versionAt[r.ID] = {at, cases[at].TestCaseVersions.size()};
    cases[at].TestCaseVersions.push_back(caseVersionFromRow(r, cases[at].ID()));
  }
  auto version = [&](int64_t rowID) -> CaseVersion& {
    const position p = versionAt.at(rowID);
    return cases[p.c].TestCaseVersions[p.v];
  };
  for (stepRow& r : steps) version(r.TestCaseVersionID).Steps.push_back(stepFromRow(r));
  for (auto& p : preconditions) version(p.TestVersion).Preconditions.push_back(std::move(p));
  for (caseVersionSUTVariantRow& r : variants) {
    auto& sut = version(r.TestCaseVersion).Versions[r.SUTVersion];
    // The first link of a SUT version creates its map entry, whose name is still empty. A SUT
    // version without links gets no entry at all.
    if (sut.Name.empty()) sut.Name = r.SUTVersion;
    sut.Variants.push_back({std::move(r.SUTVariant)});
  }
  for (const testLabelView& l : labels) cases[caseAt.at(l.TestRowId)].Labels.push_back(labelFromView(l));

  // This must come last, since erasing shifts the cases and makes the positions in caseAt and
  // versionAt wrong.
  std::erase_if(cases, [](const Case& c) { return c.TestCaseVersions.empty(); });
  return cases;
}

// A page can hand over fewer than kPage cases, because readCases drops those without versions. The
// cases of a page are all read before the first of them is handed on.
bool eachCaseOfProject(mapper::Querier& q, int64_t projectRowID, const domain::id::ProjectID& project,
                       const std::function<bool(Case&)>& each) {
  // A page is small beside a long list and large beside the queries it takes.
  constexpr std::size_t kPage = 100;
  return eachPageOfProject(q, caseKind(), projectRowID, kPage, [&](const testScope& page) {
    for (auto& c : readCases(q, page, project)) {
      if (!each(c)) return false;
    }
    return true;
  });
}

}  // namespace vrn::store
