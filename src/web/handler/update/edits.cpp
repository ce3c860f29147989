/*
 * Checks an edit's base version, compares a sent name with the current one and runs the store's
 * save with its failures sorted for the answer. The version check uses the newest version the
 * request found, so a version stored after that point is left for the save itself to refuse. The
 * name comparison is the untemplated half of Rename in the header, which renames and validates
 * only when it reports a difference.
 */
#include "web/handler/update/edits.h"

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/creation/refusals.h"

namespace vrn::web::handler::update {

void CheckBaseVersion(const platform::http::Request& r, const domain::id::TestID& id, std::optional<int> baseVersion,
                      int newest) {
  // A form that names no base version passes unchecked. One opened on version 3 while 4 is the
  // newest is refused.
  if (!baseVersion || *baseVersion == newest) return;
  creation::RefuseStaleVersion(r, id.DebugString() + " is at version " + std::to_string(newest) +
                                      ", the form was opened on version " + std::to_string(*baseVersion));
}

// Fills trimmed in either case and compares after trimming, so " Login " sent for "Login" is no
// rename. Rename then skips the validation, which could otherwise find the test's own name taken.
bool renameTo(const std::string& current, const std::string& sent, std::string& trimmed) {
  trimmed = platform::text::Trim(sent);
  return trimmed != current;
}

namespace {

// A sequence edit also fails so when a case it lists went meanwhile: the
// answer names both, since the user cannot tell which one went.
void saveNamingWhatWent(const domain::id::TestID& id, const std::function<void()>& save) {
  try {
    save();
  } catch (const failure::Failure& e) {
    // The bare throw passes the failure on unchanged: for a case whatever its kind, for a sequence
    // unless it is NotFound.
    if (id.IsCase() || e.kind() != failure::Kind::NotFound) throw;
    // Kind and text stay as they were; only the subject is widened.
    throw failure::Failure(failure::Kind::NotFound, e.what(), failure::Subject::SequenceOrListedCase);
  }
}

}  // namespace

void SaveEdit(const platform::http::Request& r, const std::string& noun, const domain::id::TestID& id,
              const std::function<void()>& save) {
  // The rewording runs inside Try, so Try already sees the widened subject when it decides what
  // passes and what becomes the 500.
  errors::Try([&] { saveNamingWhatWent(id, save); },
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
