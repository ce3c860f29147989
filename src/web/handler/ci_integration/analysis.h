#pragma once
// What a report of a SUT version is answered: whether the project's cases
// that apply to it have all been run for it, and whether the newest run of
// each passed. Only a case's newest version decides whether it applies; runs
// of any of its versions count, and their SUT variant plays no part.

#include <optional>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "web/handler/stores.h"

namespace vrn::web::handler::ci_integration {

// Whether the case's newest version lists the SUT version.
bool IsConcerned(const domain::test::Case& c, std::string_view version);

// The project's cases that the version concerns, in the lister's order.
std::vector<domain::test::Case> ConcernedCases(const TestCaseLister& cases, const domain::id::ProjectID& project,
                                               std::string_view version);

// The last of the protocols, in the order given (the order they were
// stored), that was run for the version; none when no protocol was.
std::optional<domain::test::CaseExecutionProtocol> getNewestProtocol(
    const std::vector<domain::test::CaseExecutionProtocol>& protocols, std::string_view version);

// The newest protocol for the version of each concerned case, in the order
// of the cases; none for a case that was not run for it.
using NewestProtocols = std::vector<std::optional<domain::test::CaseExecutionProtocol>>;
NewestProtocols NewestProtocolsOf(const std::vector<domain::test::Case>& concerned, const CaseProtocolLister& protocols,
                                  std::string_view version);

// Some case is concerned, and every concerned case has a protocol for the version.
bool allTestsExecuted(const NewestProtocols& newest);
// Every concerned case's newest protocol passed (also when none is concerned).
bool analyseProtocols(const NewestProtocols& newest);

}  // namespace vrn::web::handler::ci_integration
