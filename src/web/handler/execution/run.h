#pragma once
// What the case run and the sequence run share beyond the form fields.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"
#include "web/handler/entities.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::execution {

// Marks the signed-in tester's open assignments of the test in its project
// as done, holding the user's list lock across the read, the change and the
// save. Without a signed-in user, throws the entities' error.
void setTaskToDone(const ContextEntities& e, const domain::id::TestID& test, const TaskListAdder& adder,
                   const TaskListGetter& getter);

// The 404 of a posted position that names no page of the run.
[[noreturn]] void executionPageNotFound(const platform::http::Request& r,
                                        std::source_location at = std::source_location::current());

// The 500 "Saving input failed" of a protocol that the store did not take.
errors::HandlerErrorConstructor saveFailed(const platform::http::Request& r, std::exception_ptr cause,
                                           std::source_location at = std::source_location::current());

// The key under which a run's save stores a case protocol: the run id for
// a lone run (position 0), and for the case at a position of a sequence run
// the run id with that position, as one sequence run saves one case
// protocol per position. "" when the page named no run.
std::string caseRunID(std::string_view runID, int position);

// The address of the run's test page under the test's current name: the
// request's path (…/testcases/<name>/execute or …/testsequences/<name>/
// execute) with its last two segments replaced by the escaped name, as the
// test may have been renamed during the run.
std::string TestPagePath(const platform::http::Request& r, std::string_view currentName);

// The version a case runs in inside a sequence run: its newest. A case
// without versions throws the 400 of an invalid case version.
const domain::test::CaseVersion& newestCaseVersion(const domain::test::Case& c);

}  // namespace vrn::web::handler::execution
