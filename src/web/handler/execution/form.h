#pragma once
// The form fields of a run as the handlers read them. A field that a page of
// the run always posts and that does not read is the client's mistake: 400,
// nothing stored.

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "platform/http/request.h"

namespace vrn::web::handler::execution {

// The form value as a decimal number in the signed 32-bit range; -2 when it
// is absent or empty, -1 when it is no such number.
int getFormValueInt(const platform::http::Request& r, std::string_view key);

// The run belongs to a sequence run: "isInSequenceExecution" is exactly "true".
bool inSequence(const platform::http::Request& r);

// The posted "duration"; a field that is missing or does not read throws 400.
domain::duration::Duration getCurrentDuration(const platform::http::Request& r);

// The posted "duration" that a case start page of a sequence run carries
// on: as getCurrentDuration, and the JSON null, which would read as no time
// at all and lose the run's time so far, throws the 400 "Saving input
// failed".
domain::duration::Duration getSequenceRunDuration(const platform::http::Request& r,
                                                  std::source_location at = std::source_location::current());

// The posted "caseProtocol" as it was sent; one that does not read throws
// 400, one with a text beyond the cap 413 (texts.h).
domain::test::CaseExecutionProtocol readCaseProtocol(const platform::http::Request& r);

// The posted "runID" that names this run's save ("" when the page sent
// none); one that no page of a run made throws 400.
std::string getRunID(const platform::http::Request& r);

// Whether the posted protocol of a run names the test of the route, made of
// the route's test: of its project and kind, and by its name, or by the
// name it had when the run's pages were made, which the run's posted row id
// (rowField) then vouches for.
bool namesRouteTest(const platform::http::Request& r, const domain::id::TestID& posted,
                    const domain::id::TestID& route, int64_t routeRow, std::string_view rowField);

// Refuses with UnauthorizedAccess (403) results recorded for preconditions
// that are not among the version's own.
void refuseForeignPreconditions(const platform::http::Request& r,
                                const std::vector<domain::test::PreconditionResult>& results,
                                const std::vector<domain::test::Precondition>& own);

// The 400 "Invalid execution data." of a posted field of the run that cannot
// be used. The page names the field in words and says why: `why` is a text
// of ours with numbers at most, never request data, since the message is
// HTML. `detail` (a parser's message, the posted names and ids) goes to the
// log only, with the request.
[[noreturn]] void refuseField(const platform::http::Request& r, std::string_view field, std::string_view why,
                              std::string_view detail = {},
                              std::source_location at = std::source_location::current());

}  // namespace vrn::web::handler::execution
