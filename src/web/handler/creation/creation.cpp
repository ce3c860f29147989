/*
 * Builds a new test case or test sequence from a request and stores it with its first version.
 * Both handlers start with StartProjectWrite for the project and the permission, then read the
 * input, assemble the test in memory, check it and call Create last, so a check that throws leaves
 * nothing stored. The name check sits in addCase for cases but in createTestSequence for
 * sequences, which also turns the listed case names into stored cases.
 */
#include "web/handler/creation/creation.h"

#include <utility>

#include "domain/duration/duration.h"
#include "platform/http/redirect.h"
#include "web/handler/creation/inputs.h"
#include "web/handler/creation/refusals.h"
#include "web/handler/handler.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
namespace test = domain::test;
using domain::project::Permissions;

namespace {

test::Case createCase(const domain::id::ProjectID& pID, const TestCaseInput& in) {
  const auto estimate = domain::duration::GetDuration(in.InputHours, in.InputMinutes);
  test::Case c = test::NewTestCase(in.InputTestCaseName, in.InputTestCaseDescription,
                                   handlePreconditions(in.InputTestCasePreconditions), in.InputTestCaseLabels,
                                   SUTVersionsOf(in), estimate, pID);
  // NewTestCase is given no steps, so they are set on the version it made; front() needs that
  // version to exist.
  c.TestCaseVersions.front().Steps = ConstructSteps(in.InputSteps);
  return c;
}

// The list of the new test's kind, as a fragment, naming the test.
void created(http::Answer& w, const http::Request& r, const std::string& name) {
  httputil::SetHeaderValue(w, "newName", name);
  // The dot is the directory of the request path: from /olivia/Public/testcases/save the client is
  // sent to /olivia/Public/testcases?fragment=true.
  http::Redirect(w, r, ".?fragment=true", 303);
}

}  // namespace

void addCase(const TestCaseCreator& cases, const domain::id::TestExistenceChecker& caseChecker, test::Case& tc) {
  // Create still has to refuse a taken name, since another request can insert one after this
  // check.
  tc.ID().Validate(caseChecker);
  cases.Create(tc);
}

http::Handler CasePost(CaseCreationStores stores) {
  return [cases = std::move(stores.Cases), caseChecker = std::move(stores.Names)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::CreateCase);
    RequireJSONBody(r);
    const TestCaseInput in = ReadCaseInput(r);
    RefuseForeignSUTVersions(r, *e.Project, in);
    test::Case c = createCase(e.Project->ID(), in);
    RefuseLongTexts(r, c.TestCaseVersions.front());
    addCase(*cases, *caseChecker, c);
    created(w, r, c.Name);
  };
}

http::Handler SequencePost(SequenceCreationStores stores) {
  return [cases = std::move(stores.Cases), sequences = std::move(stores.Sequences),
          sequenceChecker = std::move(stores.Names)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::CreateSequence);
    test::Sequence s = createTestSequence(*cases, *sequenceChecker, *e.Project, GetTestSequenceInput(r), r);
    RefuseLongTexts(r, s.SequenceVersions.front());
    sequences->Create(s);
    created(w, r, s.Name);
  };
}

test::Sequence createTestSequence(const TestCaseGetter& t, const domain::id::TestExistenceChecker& sequenceChecker,
                                  const domain::project::Project& p, const TestSequenceInput& input,
                                  const http::Request& r) {
  const std::vector<std::string> names = CaseNames(input.InputTestSequenceTestCase);
  // Runs before LoadCases, so that too long a list is refused without a case being loaded.
  RefuseManyCases(r, names.size());
  std::vector<test::Case> chosen = LoadCases(t, p.ID(), names, r);
  test::Sequence s =
      test::NewTestSequence(input.InputTestSequenceName, input.InputTestSequenceDescription,
                            input.InputTestSequencePreconditions, input.InputTestSequenceLabels, std::move(chosen), p.ID());
  s.ID().Validate(sequenceChecker);
  return s;
}

}  // namespace vrn::web::handler::creation
