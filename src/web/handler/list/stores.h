#pragma once
// The reads of the case and sequence lists: each test with its labels and
// its newest version alone, and that version without its steps,
// preconditions or included cases, which no list row shows.

#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"

namespace vrn::web::handler::list {

class TestCaseRowLister {
 public:
  virtual ~TestCaseRowLister() = default;
  // The project's cases that have a version, sorted by name.
  virtual std::vector<domain::test::Case> ListRows(const domain::id::ProjectID& project) const = 0;
};

class TestSequenceRowLister {
 public:
  virtual ~TestSequenceRowLister() = default;
  // Every sequence of the project, sorted by name.
  virtual std::vector<domain::test::Sequence> ListRows(const domain::id::ProjectID& project) const = 0;
};

}  // namespace vrn::web::handler::list
