#pragma once
// Reads whole test cases (versions, steps, preconditions, SUT variants and
// labels) with one query per table, however many cases a read takes in: the
// cases are chosen by a subquery that every query shares.

#include <cstdint>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

// The case row ids a read takes in: the SQL text of a parenthesised list or
// subquery (made of constant text only) and its bound values.
struct caseScope {
  std::string ids;
  platform::mapper::Args args;
};
caseScope oneCase(int64_t caseRowID);
caseScope casesOfProject(int64_t projectRowID);

// The chosen cases with at least one version, by name in ascending byte
// order, each carrying `project` as its Project: versions newest first,
// steps by index, preconditions in the order they were saved, the variants
// of each SUT version by row id, labels by name.
std::vector<domain::test::Case> readCases(platform::mapper::Querier& q, const caseScope& scope,
                                          const domain::id::ProjectID& project);

}  // namespace vrn::store
