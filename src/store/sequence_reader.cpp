/*
 * Assembles whole sequences from flat query results. Each kind of row is read in one query over
 * the same scope, and the rows are then attached in memory through maps from row id to position.
 * Sequences come first, then versions, then what hangs from versions, because each step looks up
 * positions recorded by the one before. The paged read runs this same assembly on one small scope
 * after another.
 */
#include "store/sequence_reader.h"

#include <fmt/format.h>

#include <unordered_map>

#include "store/case_reader.h"
#include "store/sequence_rows.h"
#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Case;
using domain::test::Sequence;
using domain::test::SequenceVersion;

namespace {

// Copies only the version's own columns; preconditions, cases and computed info are added by
// readSequences.
SequenceVersion sequenceVersionFromRow(const sequenceVersionRow& row, const domain::id::TestID& test) {
  SequenceVersion v;
  v.VersionNr = row.VersionNr;
  v.Message = row.Message;
  v.IsMinor = row.IsMinor;
  v.Description = row.Description;
  v.CreationDate = row.CreationDate;
  v.Testsequence = test;
  return v;
}

}  // namespace

std::vector<Sequence> readSequences(mapper::Querier& q, const testScope& scope, const domain::id::ProjectID& project) {
  const auto rows =
      q.QueryRows(sequencesTable(),
                  fmt::format("SELECT * FROM test_sequences WHERE {} ORDER BY name, id", scope.rows), scope.args);
  const auto versions = q.QueryRows(sequenceVersionsTable(),
                                    fmt::format("SELECT * FROM test_sequence_versions WHERE test_sequence_id IN {} "
                                                "ORDER BY test_sequence_id, version_nr DESC",
                                                scope.ids),
                                    scope.args);
  // Rows that hang from the chosen sequences' versions by the version row id
  // in `column`, read in the order of the joins' indexes.
  auto ofVersions = [&](std::string_view column) {
    return fmt::format("JOIN test_sequence_versions v ON v.id = {} WHERE v.test_sequence_id IN {}", column, scope.ids);
  };
  const auto preconditions = q.QueryRows(
      sequenceKind().preconditions,
      fmt::format("SELECT p.* FROM test_sequence_preconditions p {} ORDER BY v.test_sequence_id, v.version_nr, p.id",
                  ofVersions("p.test_version")),
      scope.args);
  const auto places = q.QueryRows(sequenceVersionCasesTable(),
                                  fmt::format("SELECT tc.* FROM test_sequence_version_test_cases tc {} "
                                              "ORDER BY v.test_sequence_id, v.version_nr, tc.case_index, tc.id",
                                              ofVersions("tc.test_sequence_version")),
                                  scope.args);
  const auto labels = readLabels(q, sequenceKind(), scope);
  const std::string listedIDs = fmt::format("(SELECT tc.test_case FROM test_sequence_version_test_cases tc {})",
                                            ofVersions("tc.test_sequence_version"));
  // The cases are chosen by a subquery, so their number adds no bound values: the placeholders are
  // still those of scope.args.
  const testScope listed{listedIDs, "id IN " + listedIDs, scope.args};
  std::unordered_map<int64_t, Case> cases;
  for (Case& c : readCases(q, listed, project)) cases.emplace(c.Id, std::move(c));

  std::vector<Sequence> sequences;
  sequences.reserve(rows.size());
  std::unordered_map<int64_t, std::size_t> sequenceAt;  // row id -> position in sequences
  for (const sequenceRow& r : rows) {
    sequenceAt[r.Id] = sequences.size();
    Sequence& s = sequences.emplace_back();
    s.Id = r.Id;
    s.ProjectId = r.ProjectID;
    s.Name = r.Name;
    s.Project = project;
  }
  // Indexes instead of pointers, because a version list may move its elements while it grows.
  struct position {
    std::size_t s, v;
  };
  std::unordered_map<int64_t, position> versionAt;  // version row id -> its sequence and place
  for (const sequenceVersionRow& r : versions) {
    const std::size_t at = sequenceAt.at(r.TestSequenceID);
    // The size before the push is the index the version will get: versions 3, 2, 1 land at 0, 1,
    // 2.
    versionAt[r.ID] = {at, sequences[at].SequenceVersions.size()};
    sequences[at].SequenceVersions.push_back(sequenceVersionFromRow(r, sequences[at].ID()));
  }
  auto version = [&](int64_t rowID) -> SequenceVersion& {
    // at() throws for a version that was not read above, so all queries need to see the same state
    // of the database.
    const position p = versionAt.at(rowID);
    return sequences[p.s].SequenceVersions[p.v];
  };
  for (const auto& p : preconditions) version(p.TestVersion).Preconditions.push_back(p);
  for (const sequenceVersionCaseRow& r : places) {
    const auto c = cases.find(r.TestCase);
    // Copied, not moved, since several versions may list the same case.
    if (c != cases.end()) version(r.TestSequenceVersion).Cases.push_back(c->second);
  }
  for (const testLabelView& l : labels) sequences[sequenceAt.at(l.TestRowId)].Labels.push_back(labelFromView(l));
  for (Sequence& s : sequences) {
    // Runs last, when each version has its cases, from which the info is computed.
    for (SequenceVersion& v : s.SequenceVersions) UpdateInfo(v);
  }
  return sequences;
}

bool eachSequenceOfProject(mapper::Querier& q, int64_t projectRowID, const domain::id::ProjectID& project,
                           const std::function<bool(Sequence&)>& each) {
  // A page is small beside a long list and large beside the queries it takes
  // (a sequence brings its cases along).
  constexpr std::size_t kPage = 20;
  return eachPageOfProject(q, sequenceKind(), projectRowID, kPage, [&](const testScope& page) {
    for (auto& s : readSequences(q, page, project)) {
      // s lives in this page's vector, so each must copy or move what it wants to keep.
      if (!each(s)) return false;
    }
    return true;
  });
}

}  // namespace vrn::store
