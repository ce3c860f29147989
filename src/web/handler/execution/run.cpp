/*
 * Gives case and sequence runs their common ground: closing the tester's assignments, the errors
 * for an unknown page or a failed save, the key of a stored case run and the address to return to.
 * The functions share no state; the callers close tasks only after a protocol was newly stored.
 */
#include "web/handler/execution/run.h"

#include "domain/task/task.h"
#include "platform/http/escape.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler::execution {

void setTaskToDone(const ContextEntities& e, const domain::id::TestID& test, const TaskListAdder& adder,
                   const TaskListGetter& getter) {
  if (!e.User) throw e.Err();
  // Kept as a named local so that it lives until the function returns, past the Add below.
  const domain::task::ListLock lock = adder.Lock(e.User->Name);
  domain::task::List list = getter.Get(e.User->Name);
  list.SetTasksToDone(test, domain::task::Assignment, test.IsCase() ? domain::task::Case : domain::task::Sequence,
                      test.Test());
  adder.Add(list);
}

void executionPageNotFound(const platform::http::Request& r, std::source_location at) {
  throw errors::ConstructStd(404, "Couldn't get requested page!",
                             errors::WithIssueTrackerLink("It seems your client requested a page that doesn't exist. "
                                                          "If you believe this is a bug please contact us via our"),
                             &r)
      .WithLog("Client requested invalid page number!")
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

// Returns the error unfinished instead of throwing it, for the handler that the callers pass to
// errors::Try.
errors::HandlerErrorConstructor saveFailed(const platform::http::Request& r, std::exception_ptr cause,
                                           std::source_location at) {
  return errors::ConstructStd(500, "Saving input failed",
                              "We were unable to save the information for this test case. This is our fault. We "
                              "don't know how this happened and are terribly sorry :|",
                              &r)
      .WithLog("Error while trying to save protocol into store.")
      .WithStackTrace(2, at)
      .WithCause(cause)
      .WithRequestDump(r);
}

std::string caseRunID(std::string_view runID, int position) {
  // An empty run id stays empty at every position; with a suffix, all unnamed runs would share
  // keys such as "/2". Run "abc" at position 2 gives "abc/2".
  if (runID.empty() || position == 0) return std::string(runID);
  return std::string(runID) + "/" + std::to_string(position);
}

std::string TestPagePath(const platform::http::Request& r, std::string_view currentName) {
  // The escaped path is preferred because an escaped slash inside a name would count as a
  // separator once decoded.
  std::string path = r.EscapedPath().empty() ? r.Path() : r.EscapedPath();
  for (int segment = 0; segment < 2; ++segment) {
    const auto slash = path.find_last_of('/');
    // Without a slash left, the path becomes empty instead of being resized to npos.
    path.resize(slash == std::string::npos ? 0 : slash);
  }
  return path + "/" + platform::http::EscapeSegment(currentName);
}

// Relies on the versions being listed newest first. The reference points into c, so c must outlive
// its use.
const domain::test::CaseVersion& newestCaseVersion(const domain::test::Case& c) {
  if (c.TestCaseVersions.empty()) throw InvalidTCVersion();
  return c.TestCaseVersions.front();
}

}  // namespace vrn::web::handler::execution
