// The edit of a test sequence.

#include <optional>
#include <utility>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/display/display.h"
#include "web/handler/handler.h"
#include "web/handler/print.h"
#include "web/handler/texts.h"
#include "web/handler/update/changes.h"
#include "web/handler/update/edits.h"
#include "web/handler/update/update.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
namespace test = domain::test;
using domain::project::Permissions;

namespace {

// The edit form as sent, read once and then only looked at. The minor flag stays raw text here
// because it is judged only when the content turns out to have changed.
struct testSequenceEditInput {
  creation::TestSequenceInput Sequence;
  std::string InputCommitMessage;
  std::string IsMinor;
  // Empty when the form sends no "baseVersion", which differs from a sent 0: the 0 is refused as
  // older than version 1.
  std::optional<int> BaseVersion;
};

testSequenceEditInput getTestSequenceEditInput(const http::Request& r) {
  testSequenceEditInput in{creation::GetTestSequenceInput(r), r.FormValue("inputCommitMessage").value_or(""),
                           r.FormValue("isMinor").value_or(""), std::nullopt};
  if (const auto base = r.FormValue("baseVersion")) in.BaseVersion = StringToInt(*base);
  return in;
}

// Takes the raw text so that the log can quote what came in. An absent field arrives here as "",
// just like an empty one.
[[noreturn]] void invalidIsMinor(const http::Request& r, const std::string& v) {
  throw errors::ConstructStd(400, "Can't determine if edit is minor.",
                             errors::WithIssueTrackerLink("We couldn't determine whether your edit was minor or not "
                                                          "based on your request. This is most likely a bug. If you "
                                                          "want please contact us via our "),
                             &r)
      .WithLog("The client send invalid value for isMinor: " + platform::text::Quote(v) + ".")
      .WithStackTrace(1)
      .Finish();
}

[[noreturn]] void noSequenceVersions(const http::Request& r, const domain::id::TestID& id) {
  throw errors::ConstructStd(400, "Test sequence without versions.",
                             errors::WithIssueTrackerLink("It seems your tried to edit a test sequence that wasn't "
                                                          "created correctly. This is most likely a bug. If you want "
                                                          "please contact us via our "),
                             &r)
      .WithLog("The client tried to edit a test sequence that has no versions.")
      .WithLogf("The id was: {}", id.DebugString())
      .WithStackTrace(1)
      .Finish();
}

// Puts a new version at the front of ts, in memory only; the caller saves it. A refusal thrown
// here therefore leaves the stored sequence as it was.
void createNewTestSequenceVersion(const TestCaseGetter& t, const testSequenceEditInput& in,
                                  const std::vector<std::string>& names, test::Sequence& ts, const http::Request& r) {
  const std::optional<bool> minor = platform::text::ParseBool(in.IsMinor);
  if (!minor) invalidIsMinor(r, in.IsMinor);
  // The cases are loaded before the insert, so an unknown case name ends the edit with no version
  // added.
  std::vector<test::Case> cases = creation::LoadCases(t, ts.Project, names, r);
  // Versions are kept newest first, and the number is the count plus one: a sequence with version
  // 1 gets version 2 at the front.
  ts.SequenceVersions.insert(
      ts.SequenceVersions.begin(),
      test::NewTestSequenceVersion(static_cast<int>(ts.SequenceVersions.size()) + 1, *minor, in.InputCommitMessage,
                                   in.Sequence.InputTestSequenceDescription,
                                   in.Sequence.InputTestSequencePreconditions, std::move(cases), ts.ID()));
}

// Works on its own copy of the sequence: checks the base version, renames, adds a version if the
// content differs, and saves both changes in one call at the end. Everything before that call may
// throw without leaving a trace.
test::Sequence updateTestSequence(const http::Request& r, const TestCaseGetter& t, const TestSequenceEditor& tsu,
                                  const domain::id::TestExistenceChecker& sequenceChecker, test::Sequence ts) {
  const testSequenceEditInput in = getTestSequenceEditInput(r);
  // Must come before the calls of front() below, which need at least one version.
  if (ts.SequenceVersions.empty()) noSequenceVersions(r, ts.ID());
  const int newest = ts.SequenceVersions.front().VersionNr;
  CheckBaseVersion(r, ts.ID(), in.BaseVersion, newest);

  // Taken before Rename changes ts, because the store has to find the sequence by the name it
  // still bears there.
  const domain::id::TestID oldID = ts.ID();
  const bool renamed = Rename(ts, in.Sequence.InputTestSequenceName, sequenceChecker);
  const std::vector<std::string> names = creation::CaseNames(in.Sequence.InputTestSequenceTestCase);
  // Compares with the newest version, so it has to run before a new one is put in front.
  const bool changed = testSequenceMetaDataChanged(in.Sequence, names, ts.SequenceVersions.front());
  if (changed) {
    // The number of names is checked first, so that an overlong list is refused before its cases
    // are loaded.
    RefuseManyCases(r, names.size());
    createNewTestSequenceVersion(t, in, names, ts, r);
    // front() is now the version just added, so these two checks see the edit as it would be
    // stored.
    RefuseLongTexts(r, ts.SequenceVersions.front());
    RefuseLargeTest(r, ts);
  }
  if (renamed || changed) {
    // The save gets the old ID and the version number read above, not the new one, so the store
    // can tell whether another write came between.
    SaveEdit(r, "test sequence", oldID, [&] { tsu.SaveEdit(oldID, newest, ts); });
  }
  return ts;
}

}  // namespace

http::Handler SequencePut(SequenceEditStores stores) {
  return [cases = std::move(stores.Cases), sequences = std::move(stores.Sequences),
          sequenceChecker = std::move(stores.Names), comments = std::move(stores.Comments),
          assignees = std::move(stores.Assignees)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::EditSequence);
    // Without a sequence, the error kept in the context becomes the answer; the dereference below
    // relies on this.
    if (!e.Sequence) throw e.Err();
    test::Sequence ts = updateTestSequence(r, *cases, *sequences, *sequenceChecker, *e.Sequence);
    // From here on ts is the sequence after the edit, so comments and testers are looked up under
    // its new name.
    const auto c = comments->GetCommentsForTest(ts, *e.Project, e.User.get());
    const auto testers =
        ReadAfterWrite<std::vector<domain::user::User>>([&] { return assignees->GetAssigneesForTest(ts.ID()); });
    // The newest version is shown even if the request names another in "version".
    display::ShowSequence(*e.Project, ts, c, testers, w, r, display::Shown::Newest, ts.Name);
  };
}

}  // namespace vrn::web::handler::update
