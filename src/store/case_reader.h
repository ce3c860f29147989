#pragma once
// Reads whole test cases (versions, steps, preconditions, SUT variants and
// labels) with one query per table, however many cases a read takes in: the
// cases are chosen by a subquery (testScope) that every query shares.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/querier.h"
#include "store/test_rows.h"

namespace vrn::store {

// The chosen cases with at least one version, by name in ascending byte
// order, each carrying `project` as its Project: versions newest first,
// steps by index, preconditions in the order they were saved, the SUT
// versions and variants each version stored, variants in the order the
// project first stored them, labels by name.
std::vector<domain::test::Case> readCases(platform::mapper::Querier& q, const testScope& scope,
                                          const domain::id::ProjectID& project);

// The cases of the project's row as readCases gives them, read a page at a
// time and each handed to each as it comes; each returns false to stop.
// False when each stopped the read.
bool eachCaseOfProject(platform::mapper::Querier& q, int64_t projectRowID, const domain::id::ProjectID& project,
                       const std::function<bool(domain::test::Case&)>& each);

}  // namespace vrn::store
