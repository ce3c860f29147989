/*
 * Stores and reads sequences by joining the general test functions, called with sequenceKind(), to
 * the parts that only sequences have: versions, and the ordered cases in them. Add, Create and
 * SaveEdit differ only in the step that settles the sequence's row; saveCopy then inserts the new
 * versions in the same transaction. Reads find the row or project first and leave the building of
 * sequences to readSequences.
 */
#include "store/sequences.h"

#include "store/case_rows.h"
#include "store/project_rows.h"
#include "store/sequence_reader.h"
#include "store/sequence_rows.h"
#include "store/test_batches.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Sequence;
using domain::test::SequenceVersion;

namespace {

// The version row goes in first, because its new id is what the preconditions and the places refer
// to. v is not const: the preconditions get their row ids here.
void saveSequenceVersion(mapper::Querier& q, int64_t sequenceRowID, SequenceVersion& v) {
  sequenceVersionRow row{0, sequenceRowID, v.VersionNr, v.Description, v.Message, v.IsMinor, v.CreationDate};
  q.Insert(sequenceVersionsTable(), row);
  savePreconditions(q, sequenceKind(), row.ID, v.Preconditions);
  std::vector<sequenceVersionCaseRow> places;
  places.reserve(v.Cases.size());
  for (std::size_t i = 0; i < v.Cases.size(); ++i) {
    // The case is looked up by project and name, whatever id it carries. The cases A, B, A become
    // the places 0, 1 and 2, with A's row id in two of them. An unknown case throws, and the
    // caller's transaction takes back the version row.
    places.push_back({0, row.ID, lookupCaseRowID(q, v.Cases[i].ID()), static_cast<int>(i)});
  }
  q.InsertMany(sequenceVersionCasesTable(), places);
}

}  // namespace

void insertNewVersions(mapper::Querier& q, const savedTest& saved, Sequence& s) {
  s.Id = saved.rowID;
  s.ProjectId = saved.projectRowID;
  // The new versions stand at the front, newest first, so the loop runs backwards to insert the
  // oldest first: with newVersions 2 it saves index 1, then 0. With 0 the test fails before the
  // unsigned index can be used.
  for (std::size_t i = saved.newVersions; i-- > 0;) saveSequenceVersion(q, saved.rowID, s.SequenceVersions[i]);
}

namespace {

template <class Save>
void saveCopy(mapper::Engine& e, Sequence& s, Save save) {
  // The ids are written into a copy, which replaces s only once the transaction has returned. When
  // it throws, the caller's sequence is unchanged.
  Sequence saved = s;
  InTransaction(e, [&](mapper::Querier& q) { insertNewVersions(q, save(q, saved), saved); });
  s = std::move(saved);
}

}  // namespace

void SequencesSQL::Add(Sequence& s) const {
  saveCopy(*e_, s, [](mapper::Querier& q, const Sequence& t) {
    return saveTest(q, sequenceKind(), t.Project, t.Name, t.Labels, t.SequenceVersions.size());
  });
}

void SequencesSQL::Create(Sequence& s) const {
  saveCopy(*e_, s, [](mapper::Querier& q, const Sequence& t) {
    return createTest(q, sequenceKind(), t.Project, t.Name, t.Labels, t.SequenceVersions.size());
  });
}

void SequencesSQL::SaveEdit(const domain::id::TestID& from, int basedOn, Sequence& s) const {
  checkSameProject(from, s.Project, sequenceKind());
  saveCopy(*e_, s, [&](mapper::Querier& q, const Sequence& t) {
    return editTest(q, sequenceKind(), from, t.Id, t.Name, basedOn, t.SequenceVersions.size());
  });
}

void SequencesSQL::SaveLabels(const domain::id::TestID& id,
                              const std::vector<domain::project::Label>& labels) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveTestLabels(q, sequenceKind(), id, labels); });
}

void SequencesSQL::Delete(const Sequence& s) const {
  InTransaction(*e_, [&](mapper::Querier& q) { deleteTest(q, sequenceKind(), s.ID()); });
}

bool SequencesSQL::Exists(const domain::id::TestID& id) const { return getSequenceRowByTestID(*e_, id).has_value(); }

std::optional<Sequence> SequencesSQL::GetByRow(const domain::id::ProjectID& project, int64_t row) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<Sequence> {
    const auto test = getTestRowByID(q, sequenceKind(), row);
    // A row id can belong to any project, so a sequence of another project is answered like one
    // that is not stored.
    if (!test || getProjectRowID(q, project) != test->ProjectID) return std::nullopt;
    auto found = readSequences(q, oneTest(test->Id), project);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
  });
}

std::optional<Sequence> SequencesSQL::Get(const domain::id::TestID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<Sequence> {
    const auto row = getSequenceRowByTestID(q, id);
    if (!row) return std::nullopt;
    auto sequences = readSequences(q, oneTest(row->Id), id);
    return std::move(sequences.front());
  });
}

std::vector<Sequence> SequencesSQL::List(const domain::id::ProjectID& project) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return readSequences(q, testsOfProject(sequenceKind(), lookupProjectRowID(q, project)), project);
  });
}

std::unique_ptr<ports::Batches<Sequence>> SequencesSQL::SequenceBatchesOf(const domain::id::ProjectID& project) const {
  // The batches get the same reader as List, so both build a sequence in the same way.
  return std::make_unique<testBatches<Sequence>>(*e_, sequenceKind(), project, readSequences);
}

void SequencesSQL::Rename(const domain::id::TestID& from, const domain::id::TestID& to) const {
  InTransaction(*e_, [&](mapper::Querier& q) { renameTest(q, sequenceKind(), from, to); });
}

}  // namespace vrn::store
