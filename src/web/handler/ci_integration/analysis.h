#pragma once
// What a report of a SUT version is answered: whether the project's cases
// that apply to it have all been run for it, and whether the newest run of
// each passed. Only a case's newest version decides whether it applies; runs
// of any of its versions count, and their SUT variant plays no part.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/test/result.h"

namespace vrn::web::handler::ci_integration {

// Each case that applies to the version by name, with the result of its
// newest run for it; none for a case that was not run for it.
using NewestResults = std::vector<std::pair<std::string, std::optional<domain::test::Result>>>;

// Some case applies, and every such case was run for the version.
bool allTestsExecuted(const NewestResults& newest);
// Every such case's newest run passed (also when none applies).
bool analyseProtocols(const NewestResults& newest);

}  // namespace vrn::web::handler::ci_integration
