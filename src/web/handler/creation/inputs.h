#pragma once
// What the test forms send, read strictly: a body or field that does not
// read as its record, a value of the wrong JSON type, a null SUT version or
// a case name the project does not have is refused with a 400 on the error
// page (the modal form for a fragment request) before anything is stored.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "platform/jsonform/jsonform.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::creation {

// One step as the case form sends it.
struct InputStep {
  int32_t ID = 0;  // the form's number; steps are numbered anew by their order
  std::string Actual;
  std::string Expected;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("ID", s.ID);
    v("Actual", s.Actual);
    v("Expected", s.Expected);
  }
};

// The case form's content: the body of a creation, the "Data" of an edit.
struct TestCaseInput {
  std::string InputTestCaseName;
  std::string InputTestCaseDescription;
  std::vector<std::string> InputTestCasePreconditions;
  std::vector<domain::project::Label> InputTestCaseLabels;
  int32_t InputHours = 0;
  int32_t InputMinutes = 0;
  // A null entry reads as nullopt, which CheckCaseInput refuses.
  std::map<std::string, std::optional<domain::project::Version>> InputTestCaseSUTVersions;
  std::vector<InputStep> InputSteps;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("InputTestCaseName", s.InputTestCaseName);
    v("InputTestCaseDescription", s.InputTestCaseDescription);
    v("InputTestCasePreconditions", s.InputTestCasePreconditions);
    v("InputTestCaseLabels", s.InputTestCaseLabels);
    v("InputHours", s.InputHours);
    v("InputMinutes", s.InputMinutes);
    v("InputTestCaseSUTVersions", s.InputTestCaseSUTVersions);
    v("InputSteps", s.InputSteps);
  }
};

// The first JSON value of the request body as T, or the 400 "Unable to read
// test case from request.". check runs on the record read and throws
// platform::jsonform::Error for what the record's types cannot refuse.
template <class T>
T ReadCaseBody(const platform::http::Request& r, void (*check)(const T&));
// The body of a case creation.
TestCaseInput ReadCaseInput(const platform::http::Request& r);
// Throws platform::jsonform::Error for a null SUT version.
void CheckCaseInput(const TestCaseInput& in);
// The 400 of a case body that does not read.
[[noreturn]] void RefuseCaseBody(const platform::http::Request& r, const std::exception& cause);

template <class T>
T ReadCaseBody(const platform::http::Request& r, void (*check)(const T&)) {
  try {
    T v = platform::jsonform::Read<T>(r.Body());
    check(v);
    return v;
  } catch (const platform::jsonform::Error& e) {
    RefuseCaseBody(r, e);
  }
}

// The SUT versions of the input, once CheckCaseInput passed.
domain::test::SUTVersions SUTVersionsOf(const TestCaseInput& in);
// The 400 "Unknown SUT version" for an input that names a SUT version the
// project does not have (any more: stored versions keep those they listed,
// and an edit form starts from them). Variants the SUT version lacks drop
// out when the case is stored.
void RefuseForeignSUTVersions(const platform::http::Request& r, const domain::project::Project& p,
                              const TestCaseInput& in);
// One step per input step, in order, numbered 1 to n.
std::vector<domain::test::Step> ConstructSteps(const std::vector<InputStep>& rawSteps);
// One precondition per text, in order, with only its content set.
std::vector<domain::test::Precondition> handlePreconditions(const std::vector<std::string>& texts);

// The sequence form's content, field by field.
struct TestSequenceInput {
  std::string InputTestSequenceName;
  std::string InputTestSequenceDescription;
  std::vector<domain::test::Precondition> InputTestSequencePreconditions;
  std::string InputTestSequenceTestCase;  // case names joined by "/"
  std::vector<domain::project::Label> InputTestSequenceLabels;
};

// Reads "inputTestSequenceLabels" (JSON, "[]" or "null" for none; an empty
// field is refused), "inputTestSequencePreconditions" (empty, or a JSON list
// of texts) and the name, description and case list as sent. The labels are
// refused first when both are unreadable.
TestSequenceInput GetTestSequenceInput(const platform::http::Request& r);

// The names of a case list: the parts between the "/"; empty parts are no
// names, so that a trailing "/" changes nothing.
std::vector<std::string> CaseNames(std::string_view caseList);

// The project's cases of the names, in order (a name given twice gives the
// case twice). A name the project has no case of is the 400 "Unknown test
// case".
std::vector<domain::test::Case> LoadCases(const TestCaseGetter& cases, const domain::id::ProjectID& project,
                                          const std::vector<std::string>& names, const platform::http::Request& r);

}  // namespace vrn::web::handler::creation
