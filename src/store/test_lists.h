#pragma once
// TestListsSQL: the tests of a project as the list pages show them, read in
// a few queries however many tests there are. Each test comes with its
// labels and at most its newest version, and that version only with its
// number, message, kind of change and creation date: no steps,
// preconditions, SUT versions or included cases. Who needs a whole test
// reads it through CasesSQL or SequencesSQL.
//
// A missing owner or project is an Error, never an empty list.

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/test_lists.h"

namespace vrn::store {

class TestListsSQL : public ports::TestCaseRowLister, public ports::TestSequenceRowLister {
 public:
  explicit TestListsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The project's cases that have a version, by name in ascending byte
  // order, the same cases CasesSQL::List gives.
  std::vector<domain::test::Case> CaseRows(const domain::id::ProjectID& project) const override;

  // Every sequence of the project, by name in ascending byte order; one
  // without versions has none.
  std::vector<domain::test::Sequence> SequenceRows(const domain::id::ProjectID& project) const override;

  // The names alone of the same cases and sequences, in the same order: one
  // read of the names' index, whatever the tests hold.
  std::vector<std::string> CaseNames(const domain::id::ProjectID& project) const override;
  std::vector<std::string> SequenceNames(const domain::id::ProjectID& project) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
