#pragma once
// CasesSQL: the test cases of the projects, each with all its versions.
// Versions are only ever added: a save inserts the versions that are not
// stored yet and never rewrites older ones. The name and the labels are not
// versioned; they live on the case row and its label links. A version keeps
// the names of the SUT versions and variants it applies to, so that a
// project that drops or renews them changes no stored version.
//
// Every operation that starts from a TestID or ProjectID first finds the
// project: a missing owner or project is an Error, never "not found". The
// is-case flag of a TestID is not looked at.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/cases.h"

namespace vrn::store {

class CasesSQL : public domain::id::TestExistenceChecker,
                 public ports::TestCaseUpdater,
                 public ports::TestCaseGetter,
                 public ports::TestCaseRowStore,
                 public ports::TestCaseLister,
                 public ports::CaseHolderLister,
                 public ports::TestCaseCreator,
                 public ports::TestCaseEditor,
                 public ports::CaseLabelsSaver,
                 public ports::CaseBatches {
 public:
  explicit CasesSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Stores the case row, replaces its label links (names the project lacks
  // drop out) and inserts the versions of c.TestCaseVersions that are not
  // stored yet: the stored ones are the list's oldest entries. A list with
  // fewer versions than are stored, a SUT version the project lacks (the
  // Invalid failure "no version with name %#v") or a version number already
  // stored fails and stores nothing. Writes the row ids into c: the case's,
  // its project's and those of the new versions' preconditions.
  void Add(domain::test::Case& c) const override;

  // Stores a new case as Add does, only when the project has no case of
  // its name yet; else the NameTaken failure, and nothing is stored.
  void Create(domain::test::Case& c) const override;

  // Stores a new case as Create does, whose versions are copies of versions
  // stored before (a duplicate): each keeps the SUT versions and variants it
  // lists, in its order, also those the project no longer has.
  void CreateCopy(domain::test::Case& c) const override;

  // Saves an edit in one transaction: the case stored under `from` takes
  // the name of c (the NameTaken failure when another case of the project
  // has it) and the versions of c that are not stored yet; its labels stay.
  // When the newest stored version is not basedOn, the version the edit
  // started from, the StaleVersion failure. When `from` no longer names the
  // row that c was read from (c.Id, when set), the RenamedMeanwhile failure
  // while that row is stored under another name, else the NotFound failure.
  // Nothing is stored on any failure.
  void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Case& c) const override;

  // Replaces only the case's label links, by links to the project labels
  // of the names given (names the project lacks drop out); the case's row
  // and versions stay as they are. A case that is not stored is the
  // NotFound failure "no test case with name %#v".
  void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const override;

  // Removes the case with what belongs to it alone (versions, protocols,
  // comments, tasks), found by its project and name. A case that test
  // sequences keep (SequencesHolding) stays, refused with the Held failure,
  // so that no stored sequence version or sequence protocol changes. A case
  // that is not stored is the NotFound failure "no test case with name %#v".
  void Delete(const domain::test::Case& c) const override;

  // The sequences, by name in byte order and each once, that keep the
  // case: a stored version of theirs lists it, or a stored run of theirs
  // holds one of its protocols. None for a case that is not stored.
  std::vector<std::string> SequencesHolding(const domain::id::TestID& id) const override;

  // Whether a case row of that name exists in the project, also one without
  // versions.
  bool Exists(const domain::id::TestID& id) const override;

  // The whole case; nullopt when it is not stored or has no version.
  std::optional<domain::test::Case> Get(const domain::id::TestID& id) const override;
  // The same by the case's row id, when the case is one of the project's: a
  // page that names its case by row id too finds it after a rename.
  std::optional<domain::test::Case> GetByRow(const domain::id::ProjectID& project, int64_t row) const override;

  // Every case of the project that has a version, by name in ascending byte order.
  std::vector<domain::test::Case> List(const domain::id::ProjectID& project) const override;

  // The cases of List, read in batches (see ports::CaseBatches).
  std::unique_ptr<ports::Batches<domain::test::Case>> CaseBatchesOf(
      const domain::id::ProjectID& project) const override;

  // Renames the case within its project; links, versions and protocols stay
  // with it. Another owner or project is refused; a case that is not stored
  // is the NotFound failure "no test case with name %#v" with the old name.
  void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
