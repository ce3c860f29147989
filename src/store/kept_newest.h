#pragma once
// The tables that the case and run writes keep beside the versions and runs
// they derive from (newest_case_versions, newest_case_runs and
// case_version_reports; the schema says what each holds), checked against
// a full recomputation from the stored versions and runs: what tests and
// benchmarks ask after writes and migrations. Nothing else reads it.

#include <string>
#include <vector>

#include "platform/mapper/querier.h"

namespace vrn::store {

// The rows in which a kept table and its recomputation differ, each as
// "<table>: kept <row>" or "<table>: computed <row>"; none when they agree.
std::vector<std::string> KeptNewestDifferences(platform::mapper::Querier& q);

}  // namespace vrn::store
