// The edit of a test case.

#include <optional>
#include <utility>

#include "domain/duration/duration.h"
#include "web/handler/display/display.h"
#include "web/handler/handler.h"
#include "web/handler/print.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/update/changes.h"
#include "web/handler/update/edits.h"
#include "web/handler/update/update.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
namespace test = domain::test;
using domain::project::Permissions;

namespace {

// The JSON body of the edit. Fields pairs each member with its name in the body, so a new member
// must be added there to be read.
struct testCaseEditInput {
  bool IsMinor = false;
  std::string InputCommitMessage;
  creation::TestCaseInput Data;
  std::optional<int32_t> BaseVersion;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("IsMinor", s.IsMinor);
    v("InputCommitMessage", s.InputCommitMessage);
    v("Data", s.Data);
    v("BaseVersion", s.BaseVersion);
  }
};

void checkEditInput(const testCaseEditInput& in) { creation::CheckCaseInput(in.Data); }

// Numbers the new version by the count of those stored and puts it in front: with three versions
// the new one gets number 4 and index 0. The rest of the code takes the front for the newest, so
// appending it would break every later comparison.
void createNewTestCaseVersion(const testCaseEditInput& in, test::Case& tc) {
  const creation::TestCaseInput& data = in.Data;
  const auto estimate = domain::duration::GetDuration(data.InputHours, data.InputMinutes);
  test::CaseVersion v = test::NewTestCaseVersion(
      static_cast<int>(tc.TestCaseVersions.size()) + 1, in.IsMinor, in.InputCommitMessage, data.InputTestCaseDescription,
      creation::handlePreconditions(data.InputTestCasePreconditions), creation::SUTVersionsOf(data), estimate, tc.ID());
  v.Steps = creation::ConstructSteps(data.InputSteps);
  tc.TestCaseVersions.insert(tc.TestCaseVersions.begin(), std::move(v));
}

// The case after the edit, stored when it changed.
test::Case updateTestCase(const http::Request& r, const TestCaseEditor& t,
                          const domain::id::TestExistenceChecker& caseChecker, const domain::project::Project& p,
                          test::Case tc) {
  const testCaseEditInput in = creation::ReadCaseBody<testCaseEditInput>(r, checkEditInput);
  // Must come before the calls of front(), which is undefined on an empty vector.
  if (tc.TestCaseVersions.empty()) throw InvalidTCVersion();
  const int newest = tc.TestCaseVersions.front().VersionNr;
  CheckBaseVersion(r, tc.ID(), in.BaseVersion, newest);

  // Taken before the renaming, which can change the id, because the save has to name the case as
  // it is still stored.
  const domain::id::TestID oldID = tc.ID();
  const bool renamed = Rename(tc, in.Data.InputTestCaseName, caseChecker);
  // Compared with the front before a new version is put there. A new name alone adds no version,
  // and the commit message is then not used.
  const bool changed = testCaseMetadataChanged(in.Data, tc.TestCaseVersions.front());
  if (changed) {
    creation::RefuseForeignSUTVersions(r, p, in.Data);
    createNewTestCaseVersion(in, tc);
    // The front is now the version just made, so the limits are checked on what would be stored,
    // and before it is.
    RefuseLongTexts(r, tc.TestCaseVersions.front());
    RefuseLargeTest(r, tc);
  }
  if (renamed || changed) {
    SaveEdit(r, "test case", oldID, [&] { t.SaveEdit(oldID, newest, tc); });
  }
  // When neither name nor content changed, nothing is stored and the case comes back as it was.
  return tc;
}

}  // namespace

http::Handler CasePut(CaseEditStores stores) {
  // The stores move into the handler, which keeps them for all its requests.
  return [cases = std::move(stores.Cases), caseChecker = std::move(stores.Names), comments = std::move(stores.Comments),
          assignees = std::move(stores.Assignees),
          holders = std::move(stores.Holders)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::EditCase);
    if (!e.Case) throw e.Err();
    RequireJSONBody(r);
    // The case is passed by value, so the edit works on a copy. All that follows uses the returned
    // case, with its new name.
    test::Case tc = updateTestCase(r, *cases, *caseChecker, *e.Project, *e.Case);
    const auto c = comments->GetCommentsForTest(tc, *e.Project, e.User.get());
    const auto testers =
        ReadAfterWrite<std::vector<domain::user::User>>([&] { return assignees->GetAssigneesForTest(tc.ID()); });
    const auto heldBy = display::HoldersForDelete(*holders, *e.Project, e.User.get(), tc);
    display::ShowCase(*e.Project, tc, c, testers, heldBy, w, r, tc.Name);
  };
}

}  // namespace vrn::web::handler::update
