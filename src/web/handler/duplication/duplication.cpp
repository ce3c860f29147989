#include "web/handler/duplication/duplication.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "web/handler/creation/refusals.h"
#include "web/handler/display/display.h"
#include "web/handler/handler.h"
#include "web/handler/print.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::duplication {

namespace http = platform::http;
namespace test = domain::test;
using domain::project::Permissions;

namespace {

// The number of the newest version to keep: 0 when the field is empty or
// absent, -1 when it is no number.
int getFormValueVersion(const http::Request& r) { return GetVersion(r, 0); }

// Keeps versions 1 to v of a list that holds the newest first.
template <class Version>
void cutNewerVersions(std::vector<Version>& versions, int v) {
  if (v < 1 || v > static_cast<int>(versions.size())) throw InvalidTCVersion();
  versions.erase(versions.begin(), versions.end() - v);
}

std::vector<test::CaseVersion>& versionsOf(test::Case& c) { return c.TestCaseVersions; }
std::vector<test::SequenceVersion>& versionsOf(test::Sequence& s) { return s.SequenceVersions; }
void belongTo(test::CaseVersion& v, const domain::id::TestID& id) { v.Case = id; }
void belongTo(test::SequenceVersion& v, const domain::id::TestID& id) { v.Testsequence = id; }

// The copy of the test under the name of the form's field, with the kept
// versions, as a test that is not stored yet: its versions name it, and its
// preconditions have no rows, so that the store gives them rows of their own.
// A copy is a new test, so what it copies is held to the caps of new
// versions: a test stored beyond them before they were there stays as it
// is, but is not copied.
template <class Test>
Test duplicate(const Test& original, const http::Request& r, std::string_view nameField,
               const domain::id::TestExistenceChecker& checker) {
  Test copy = original;
  copy.Id = 0;
  copy.Rename(platform::text::Trim(r.FormValue(nameField).value_or("")));
  copy.ID().Validate(checker);
  auto& versions = versionsOf(copy);
  cutNewerVersions(versions, getFormValueVersion(r));
  for (auto& v : versions) {
    RefuseLongTexts(r, v, {.version = v.VersionNr});
    belongTo(v, copy.ID());
    for (test::Precondition& p : v.Preconditions) p = test::Precondition{0, 0, p.Content};
  }
  RefuseLargeTest(r, copy);
  return copy;
}

}  // namespace

http::Handler CasePost(creation::CaseCreationStores stores) {
  return [cases = std::move(stores.Cases), caseChecker = std::move(stores.Names)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DuplicateCase);
    if (!e.Case) throw e.Err();
    test::Case copy = duplicate(*e.Case, r, "inputTestCaseName", *caseChecker);
    cases->CreateCopy(copy);
    display::ShowCase(*e.Project, copy, {}, {}, {}, w, r, copy.Name);  // a new case: no sequence keeps it
  };
}

http::Handler SequencePost(SequenceCopyStores stores) {
  return [sequences = std::move(stores.Sequences), sequenceChecker = std::move(stores.Names)](http::Answer& w,
                                                                                              http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DuplicateSequence);
    if (!e.Sequence) throw e.Err();
    test::Sequence copy = duplicate(*e.Sequence, r, "inputTestSequenceName", *sequenceChecker);
    sequences->Create(copy);
    display::ShowSequence(*e.Project, copy, {}, {}, w, r, display::Shown::Selected, copy.Name);
  };
}

}  // namespace vrn::web::handler::duplication
