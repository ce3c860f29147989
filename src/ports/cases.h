#pragma once
// What the web may ask of the test case store (store::CasesSQL meets every
// interface here). Getters answer nullopt when the case does not exist; an
// operation that must reach a stored case fails with a failure of the kind
// NotFound when there is none, and a write that clashes with what is stored
// with the kind of the clash (failure/failure.h). Operations that store a
// case write its new row ids back into it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "ports/batches.h"

namespace vrn::ports {

class TestCaseAdder {
 public:
  virtual ~TestCaseAdder() = default;
  // Inserts the case or saves it over the stored one; only versions not
  // stored yet are added.
  virtual void Add(domain::test::Case& c) const = 0;
};

class TestCaseDeleter {
 public:
  virtual ~TestCaseDeleter() = default;
  // Removes the case with everything that belongs to it alone; a case that
  // test sequences keep stays, refused with a failure of the kind Held.
  virtual void Delete(const domain::test::Case& c) const = 0;
};

// Add and Delete as the adder and the deleter have them.
class TestCaseUpdater : public TestCaseAdder, public TestCaseDeleter {
 public:
  // Renames the case within its project.
  virtual void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const = 0;
};

class CaseHolderLister {
 public:
  virtual ~CaseHolderLister() = default;
  // The test sequences that keep the case, by name: a stored version of
  // theirs lists it, or a stored run of theirs holds one of its protocols.
  // None for a case that is not stored.
  virtual std::vector<std::string> SequencesHolding(const domain::id::TestID& c) const = 0;
};

class TestCaseGetter {
 public:
  virtual ~TestCaseGetter() = default;
  // The whole case with all its versions, newest first.
  virtual std::optional<domain::test::Case> Get(const domain::id::TestID& id) const = 0;
};

// The case of a request's path, for its loader.
class TestCaseStore {
 public:
  virtual ~TestCaseStore() = default;
  virtual std::optional<domain::test::Case> Get(const domain::id::TestID& id) const = 0;
};

// The pages of a run name their test by row id as well as by name, so that
// a run goes on when its test is renamed meanwhile: this store also finds a
// case by its row id, within the project.
class TestCaseRowStore : public TestCaseStore {
 public:
  virtual std::optional<domain::test::Case> GetByRow(const domain::id::ProjectID& project, int64_t row) const = 0;
};

class TestCaseLister {
 public:
  virtual ~TestCaseLister() = default;
  // The project's cases, sorted by name.
  virtual std::vector<domain::test::Case> List(const domain::id::ProjectID& project) const = 0;
};

// Inserts a new case with its versions and writes its row ids into it. A
// name the project's cases already have is a failure of the kind NameTaken,
// and nothing is stored.
class TestCaseCreator {
 public:
  virtual ~TestCaseCreator() = default;
  // A case made now: its versions name SUT versions the project has.
  virtual void Create(domain::test::Case& c) const = 0;
  // A copy of a stored case: its versions keep the SUT versions and
  // variants they list, also those the project has dropped since.
  virtual void CreateCopy(domain::test::Case& c) const = 0;
};

// Saves an edit in one transaction: the case stored under `from` takes the
// case's name and the versions of the case that are not stored yet; its
// labels stay. basedOn is the version the edit started from: when the
// newest stored version is another, a failure of the kind StaleVersion; a
// name another case has, NameTaken; a case that `from` no longer names (the
// row the case was read from, by its Id, bears another name now),
// RenamedMeanwhile, and one that is gone, NotFound; nothing is stored on
// any failure.
class TestCaseEditor {
 public:
  virtual ~TestCaseEditor() = default;
  virtual void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Case& c) const = 0;
};

// The label links of a stored case, by label name, and nothing else of it.
class CaseLabelsSaver {
 public:
  virtual ~CaseLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's cases that have a version, by name, read in batches (see
// Batches), each of the cases by name after the last one handed out, among
// those stored when the read began; each case whole as it was when its
// batch was read. A case created meanwhile is not listed, one removed
// meanwhile is not once its batch comes, and one renamed meanwhile across
// the place the read has reached is listed under both names or under
// neither. A project that is not stored is a failure of the kind NotFound.
class CaseBatches {
 public:
  virtual ~CaseBatches() = default;
  virtual std::unique_ptr<Batches<domain::test::Case>> CaseBatchesOf(const domain::id::ProjectID& project) const = 0;
};

}  // namespace vrn::ports
