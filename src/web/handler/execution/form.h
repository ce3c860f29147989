#pragma once
// The form fields of a run as the handlers read them. A field that a page of
// the run always posts and that does not read is the client's mistake: 400,
// nothing stored.

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "web/handler/execution/execution.h"
#include "web/handler/run_ids.h"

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

// The posted "runID" that a page of a run carries on to the next ("" when
// the page sent none), checked for its form alone (else 400): the saves of
// the run check what it was made for (runNames).
std::string carriedRunID(const platform::http::Request& r);

// The names of a save of a run of the test t (its kind, row and current
// name, for the signed-in user) whose protocol names the test posted. A
// posted run id must be made for the user and t's row under the posted
// name, which then is the name the run began under, or under t's current
// name; any other is refused (400), as one that no page of the run made.
// Without a run id, only the current name holds.
RunNames runNames(const platform::http::Request& r, const RunIDFor& t, std::string_view posted);

// Refuses (400) a post whose address (the route parameter param) names its
// test by neither of its names: the row id the run posts (rowField) names
// another test than its address does.
void refuseContradictedAddress(const platform::http::Request& r, const RunNames& names, std::string_view param,
                               std::string_view rowField);

// Whether the posted identifier is of the route's project and kind.
bool ofRouteProject(const domain::id::TestID& posted, const domain::id::TestID& route);

// Refuses (400) a protocol of a run that names a SUT version that the
// executed version does not list, or a variant that the named SUT version
// does not list there (or no SUT version at all), field naming the
// protocol. A run that names none, or a SUT version without its variant,
// names nothing false and passes.
void refuseForeignSUT(const platform::http::Request& r, std::string_view field, std::string_view sutVersion,
                      std::string_view sutVariant, const domain::test::SUTVersions& listed);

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
