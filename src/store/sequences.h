#pragma once
// SequencesSQL: the test sequences of the projects, each with all its
// versions. A version lists its cases by row id, so a renamed case stays in
// the sequence and a case's later versions show in every sequence that
// lists it; a version's SequenceInfo is computed from its cases on reading.
// Versions are only ever added, as for cases.
//
// Every operation that starts from a TestID or ProjectID first finds the
// project: a missing owner or project is an Error, never "not found". The
// is-case flag of a TestID is not looked at.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/sequences.h"

namespace vrn::store {

class SequencesSQL : public domain::id::TestExistenceChecker,
                     public ports::TestSequenceUpdater,
                     public ports::TestSequenceLister,
                     public ports::TestSequenceRowStore,
                     public ports::TestSequenceCreator,
                     public ports::TestSequenceEditor,
                     public ports::SequenceLabelsSaver,
                     public ports::SequenceBatches {
 public:
  explicit SequencesSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Stores the sequence row, replaces its label links (names the project
  // lacks drop out) and inserts the versions of s.SequenceVersions that are
  // not stored yet, each with its preconditions and its cases in their
  // order, found by each case's own project and name. A list with fewer
  // versions than are stored, a case that is not stored ("no test case with
  // name %#v") or a version number already stored fails and stores nothing.
  // Writes the row ids into s: the sequence's, its project's and those of
  // the new versions' preconditions.
  void Add(domain::test::Sequence& s) const override;

  // Stores a new sequence as Add does, only when the project has no sequence of
  // its name yet; else the NameTaken failure, and nothing is stored.
  void Create(domain::test::Sequence& c) const override;

  // Saves an edit in one transaction: the sequence stored under `from` takes
  // the name of c (the NameTaken failure when another sequence of the project
  // has it) and the versions of c that are not stored yet; its labels stay.
  // When the newest stored version is not basedOn, the version the edit
  // started from, the StaleVersion failure. When `from` no longer names the
  // row that c was read from (c.Id, when set), the RenamedMeanwhile failure
  // while that row is stored under another name, else the NotFound failure.
  // Nothing is stored on any failure.
  void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Sequence& c) const override;

  // As CasesSQL::SaveLabels: only the label links change; a sequence that is
  // not stored is the NotFound failure "no test sequence with name %#v".
  void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const override;

  // Removes the sequence with everything that refers to it (versions,
  // protocols, comments, tasks), found by its project and name; the case
  // protocols of its runs stay as protocols of their cases. A sequence that
  // is not stored is the NotFound failure "no test sequence with name %#v".
  void Delete(const domain::test::Sequence& s) const override;

  // Whether a sequence row of that name exists in the project.
  bool Exists(const domain::id::TestID& id) const override;

  // The whole sequence, also one without versions; nullopt when it is not stored.
  std::optional<domain::test::Sequence> Get(const domain::id::TestID& id) const override;
  // The same by the sequence's row id, when the sequence is one of the project's: a
  // page that names its sequence by row id too finds it after a rename.
  std::optional<domain::test::Sequence> GetByRow(const domain::id::ProjectID& project, int64_t row) const override;

  // Every sequence of the project, by name in ascending byte order.
  std::vector<domain::test::Sequence> List(const domain::id::ProjectID& project) const override;

  // The sequences of List, read in batches (see ports::SequenceBatches).
  std::unique_ptr<ports::Batches<domain::test::Sequence>> SequenceBatchesOf(
      const domain::id::ProjectID& project) const override;

  // Renames the sequence within its project. Another owner or project is
  // refused; a sequence that is not stored is the NotFound failure "no test
  // sequence with name %#v" with the old name.
  void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
