#pragma once
// Reads whole test sequences (versions, preconditions, the ordered cases of
// each version as whole cases, labels) with a fixed number of queries,
// however many sequences and cases a read takes in.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/mapper/querier.h"
#include "store/test_rows.h"

namespace vrn::store {

// The chosen sequences, by name in ascending byte order, each carrying
// `project` as its Project: versions newest first (none for a sequence
// without versions), preconditions in the order they were saved, the cases
// of a version in their order as whole cases with the same Project (cases
// that are gone or have no version drop out) and the SequenceInfo computed
// from them, labels by name.
std::vector<domain::test::Sequence> readSequences(platform::mapper::Querier& q, const testScope& scope,
                                                  const domain::id::ProjectID& project);

// The sequences of the project's row as readSequences gives them, read a
// page at a time and each handed to each as it comes; each returns false to
// stop. False when each stopped the read.
bool eachSequenceOfProject(platform::mapper::Querier& q, int64_t projectRowID, const domain::id::ProjectID& project,
                           const std::function<bool(domain::test::Sequence&)>& each);

}  // namespace vrn::store
