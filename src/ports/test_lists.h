#pragma once
// The reads of the case and sequence lists (store::TestListsSQL): each test
// with its labels and its newest version alone, and that version without
// its steps, preconditions or included cases, which no list row shows; or,
// for the protocol list, which only offers the tests to choose from, their
// names.

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"

namespace vrn::ports {

class TestCaseRowLister {
 public:
  virtual ~TestCaseRowLister() = default;
  // The project's cases that have a version, sorted by name.
  virtual std::vector<domain::test::Case> CaseRows(const domain::id::ProjectID& project) const = 0;
  // The names of the same cases, in the same order.
  virtual std::vector<std::string> CaseNames(const domain::id::ProjectID& project) const = 0;
};

class TestSequenceRowLister {
 public:
  virtual ~TestSequenceRowLister() = default;
  // Every sequence of the project, sorted by name.
  virtual std::vector<domain::test::Sequence> SequenceRows(const domain::id::ProjectID& project) const = 0;
  // The names of the same sequences, in the same order.
  virtual std::vector<std::string> SequenceNames(const domain::id::ProjectID& project) const = 0;
};

}  // namespace vrn::ports
