#pragma once
// What the web may ask of the test sequence store (store::SequencesSQL
// meets every interface here), with the rules of the case store's
// interfaces (ports/cases.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "ports/batches.h"

namespace vrn::ports {

class TestSequenceAdder {
 public:
  virtual ~TestSequenceAdder() = default;
  virtual void Add(domain::test::Sequence& s) const = 0;
};

class TestSequenceDeleter {
 public:
  virtual ~TestSequenceDeleter() = default;
  virtual void Delete(const domain::test::Sequence& s) const = 0;
};

// Add and Delete as the adder and the deleter have them.
class TestSequenceUpdater : public TestSequenceAdder, public TestSequenceDeleter {
 public:
  virtual void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const = 0;
};

class TestSequenceLister {
 public:
  virtual ~TestSequenceLister() = default;
  // The project's sequences, sorted by name.
  virtual std::vector<domain::test::Sequence> List(const domain::id::ProjectID& project) const = 0;
};

// The sequence of a request's path, for its loader.
class TestSequenceStore {
 public:
  virtual ~TestSequenceStore() = default;
  virtual std::optional<domain::test::Sequence> Get(const domain::id::TestID& id) const = 0;
};

// As TestCaseRowStore for sequences.
class TestSequenceRowStore : public TestSequenceStore {
 public:
  virtual std::optional<domain::test::Sequence> GetByRow(const domain::id::ProjectID& project,
                                                         int64_t row) const = 0;
};

// As TestCaseCreator for cases.
class TestSequenceCreator {
 public:
  virtual ~TestSequenceCreator() = default;
  virtual void Create(domain::test::Sequence& s) const = 0;
};

// As TestCaseEditor for cases; "the newest version" and the name are the
// sequence's, and the RenamedMeanwhile and NotFound failures also stand for
// a case that the edit lists.
class TestSequenceEditor {
 public:
  virtual ~TestSequenceEditor() = default;
  virtual void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Sequence& s) const = 0;
};

// The label links of a stored sequence, by label name, and nothing else of it.
class SequenceLabelsSaver {
 public:
  virtual ~SequenceLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// All the project's sequences (those without versions too), by name, read
// in batches as CaseBatches reads the cases, with the same differences from
// the list of one moment.
class SequenceBatches {
 public:
  virtual ~SequenceBatches() = default;
  virtual std::unique_ptr<Batches<domain::test::Sequence>> SequenceBatchesOf(
      const domain::id::ProjectID& project) const = 0;
};

}  // namespace vrn::ports
