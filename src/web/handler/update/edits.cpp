#include "web/handler/update/edits.h"

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/creation/refusals.h"

namespace vrn::web::handler::update {

void CheckBaseVersion(const platform::http::Request& r, const domain::id::TestID& id, std::optional<int> baseVersion,
                      int newest) {
  if (!baseVersion || *baseVersion == newest) return;
  creation::RefuseStaleVersion(r, id.DebugString() + " is at version " + std::to_string(newest) +
                                      ", the form was opened on version " + std::to_string(*baseVersion));
}

bool renameTo(const std::string& current, const std::string& sent, std::string& trimmed) {
  trimmed = platform::text::Trim(sent);
  return trimmed != current;
}

namespace {

[[noreturn]] void refuseRenamed(const platform::http::Request& r, const std::string& noun,
                                const RenamedMeanwhileError& e) {
  throw errors::ConstructStd(409, "The test was renamed meanwhile",
                             "Someone renamed this " + noun +
                                 " since you opened the form, so your changes were not saved. Please open it again "
                                 "from the list of " + noun + "s and make your changes there.",
                             &r)
      .WithLog(std::string("The client edited a test under a name it no longer bears: ") + e.what())
      .WithStackTrace(1)
      .Finish();
}

// A sequence edit also fails so when a case it lists went meanwhile.
[[noreturn]] void refuseGone(const platform::http::Request& r, const domain::id::TestID& id,
                             const NotFoundError& e) {
  const std::string gone = id.IsCase() ? "The test case" : "The test sequence, or a test case your edit lists,";
  throw errors::ConstructStd(404, "Test not found",
                             gone + " was deleted since you opened the form, so your changes were not saved.", &r)
      .WithLog(std::string("The client edited what was deleted meanwhile: ") + e.what())
      .WithStackTrace(1)
      .Finish();
}

}  // namespace

void SaveEdit(const platform::http::Request& r, const std::string& noun, const domain::id::TestID& id,
              const std::function<void()>& save) {
  errors::Try(
      [&] {
        try {
          creation::WriteOrRefuse(r, save);
        } catch (const RenamedMeanwhileError& e) {
          refuseRenamed(r, noun, e);
        } catch (const NotFoundError& e) {
          refuseGone(r, id, e);
        }
      },
              [&](std::exception_ptr cause) {
                return errors::ConstructStd(
                           500, "Couldn't execute your edit as requested.",
                           errors::WithIssueTrackerLink("We were unable to apply the changes you requested for your " +
                                                        noun + ". If you believe this is a bug please contact us via our "),
                           &r)
                    .WithLog("Couldn't update " + noun + " " + id.DebugString() + ".")
                    .WithStackTrace(1)
                    .WithCause(cause)
                    .WithRequestDump(r);
              });
}

}  // namespace vrn::web::handler::update
