/*
 * Turns the bodies and form fields of test case and test sequence writes into input records and
 * domain values, and throws a 400 built with ConstructStd when one does not read. For a case,
 * ReadCaseInput parses the body and runs CheckCaseInput on the record, after which SUTVersionsOf
 * can unwrap its versions. For a sequence, GetTestSequenceInput reads the form fields; CaseNames
 * splits the case list into names, and LoadCases resolves such names through a getter. Nothing
 * here writes to a store or keeps state between calls.
 */
#include "web/handler/creation/inputs.h"

#include <algorithm>
#include <source_location>

#include "failure/failure.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/errors/failure_answers.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
namespace jsonform = platform::jsonform;
namespace test = domain::test;
using domain::project::Label;

namespace {

// The 400 of a form field whose JSON does not read.
[[noreturn]] void refuseField(const http::Request& r, const std::string& title, const std::string& message,
                              const std::string& log, const std::exception& cause,
                              std::source_location at = std::source_location::current()) {
  // The default argument at is evaluated where refuseField is called, so the location passed on is
  // that of the field's reader and not of this helper.
  throw errors::ConstructStd(400, title, errors::WithIssueTrackerLink(message), &r)
      .WithLog(log)
      .WithCause(cause)
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

std::vector<Label> getTestSequenceLabels(const http::Request& r) {
  // A missing field becomes the empty text and goes to the parser like one that was sent empty, so
  // both get the same refusal.
  const std::string field = r.FormValue("inputTestSequenceLabels").value_or("");
  try {
    return jsonform::Read<std::vector<Label>>(field);
  } catch (const jsonform::Error& e) {
    refuseField(r, "Unable to read labels from request.",
                "The labels of the testsequence couldn't be read from your request. If you believe this is a bug "
                "please contact us via our ",
                "Client send invalid json for labels " + platform::text::Quote(field) + ".", e);
  }
}

std::vector<test::Precondition> getTestSequencePreconditions(const http::Request& r) {
  const std::string field = r.FormValue("inputTestSequencePreconditions").value_or("");
  // Returns before the parser sees the empty text; a missing field takes this way too, so a form
  // without preconditions is accepted.
  if (field.empty()) return {};
  try {
    return handlePreconditions(jsonform::Read<std::vector<std::string>>(field));
  } catch (const jsonform::Error& e) {
    refuseField(r, "Unable to read preconditions from request",
                "The preconditions of the test sequence couldn't be read from your request. If you believe this is "
                "a bug please contact us via our ",
                "Client send invalid json for preconditions " + platform::text::Quote(field) + ".", e);
  }
}

}  // namespace

void RefuseCaseBody(const http::Request& r, const std::exception& cause) {
  // Reached from ReadCaseBody for a parse error as well as for an error that its check throws, so
  // the client gets one answer for both.
  throw errors::ConstructStd(400, "Unable to read test case from request.",
                             errors::WithIssueTrackerLink("The test case couldn't be read from your request. If you "
                                                          "believe this is a bug please contact us via our "),
                             &r)
      .WithLog("Client send invalid json for a test case.")
      .WithCause(cause)
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

// Throws the parser's own error type because ReadCaseBody catches only that one and turns it into
// the 400. A body with {"v1": null} for the versions parses into an entry "v1" holding nullopt,
// which is stopped here.
void CheckCaseInput(const TestCaseInput& in) {
  for (const auto& [name, version] : in.InputTestCaseSUTVersions) {
    if (!version) {
      throw jsonform::Error("InputTestCaseSUTVersions[" + platform::text::Quote(name) +
                            "]: expected a SUT version, found null");
    }
  }
}

TestCaseInput ReadCaseInput(const http::Request& r) { return ReadCaseBody<TestCaseInput>(r, CheckCaseInput); }

test::SUTVersions SUTVersionsOf(const TestCaseInput& in) {
  test::SUTVersions versions;
  // value() throws std::bad_optional_access on a null entry, which ReadCaseBody's handler would
  // not catch; hence CheckCaseInput has to run first.
  for (const auto& [name, version] : in.InputTestCaseSUTVersions) versions.emplace(name, version.value());
  return versions;
}

void RefuseForeignSUTVersions(const http::Request& r, const domain::project::Project& p, const TestCaseInput& in) {
  for (const auto& [key, version] : in.InputTestCaseSUTVersions) {
    // A null entry has no name of its own, so its key stands in and the loop never dereferences an
    // empty optional.
    const std::string& name = version ? version->Name : key;
    if (p.Versions().contains(name)) continue;
    // The answer of the store's own refusal, when the version goes after this check.
    throw errors::AnswerTo(failure::Failure(failure::Kind::Invalid, "", failure::Subject::SUTVersion), &r)
        .WithLog("The client named the SUT version " + platform::text::Quote(name) +
                 ", which the project doesn't have.")
        .WithStackTrace(1)
        .Finish();
  }
}

std::vector<test::Step> ConstructSteps(const std::vector<InputStep>& rawSteps) {
  std::vector<test::Step> steps;
  steps.reserve(rawSteps.size());
  for (const InputStep& s : rawSteps) {
    // The size is read before the step is appended, so the first step gets 1. The ID sent by the
    // form is dropped: steps sent with the IDs 7 and 3 become 1 and 2.
    steps.push_back(test::Step{s.Actual, s.Expected, static_cast<int>(steps.size()) + 1});
  }
  return steps;
}

std::vector<test::Precondition> handlePreconditions(const std::vector<std::string>& texts) {
  std::vector<test::Precondition> preconditions;
  preconditions.reserve(texts.size());
  // An empty text still makes a precondition; nothing is trimmed or left out.
  for (const std::string& t : texts) preconditions.push_back(test::Precondition{0, 0, t});
  return preconditions;
}

TestSequenceInput GetTestSequenceInput(const http::Request& r) {
  TestSequenceInput in;
  in.InputTestSequenceLabels = getTestSequenceLabels(r);
  in.InputTestSequencePreconditions = getTestSequencePreconditions(r);
  // Of these three plain fields, a missing one reads as empty and is not refused here.
  in.InputTestSequenceName = r.FormValue("inputTestSequenceName").value_or("");
  in.InputTestSequenceDescription = r.FormValue("inputTestSequenceDescription").value_or("");
  in.InputTestSequenceTestCase = r.FormValue("inputTestSequenceTestCase").value_or("");
  return in;
}

std::vector<std::string> CaseNames(std::string_view caseList) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // find gives npos when no "/" is left, which min turns into the size; start then becomes size +
  // 1 and ends the loop. For "Login/Buy/" (size 10) the ends are 5, 9 and 10: the first two give
  // "Login" and "Buy", the third equals start and gives no name.
  while (start <= caseList.size()) {
    const std::size_t end = std::min(caseList.find('/', start), caseList.size());
    if (end > start) names.emplace_back(caseList.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Takes the getter as an interface, so that it is not tied to stored cases: the import's NewCases
// implements it over cases still in memory.
std::vector<test::Case> LoadCases(const TestCaseGetter& cases, const domain::id::ProjectID& project,
                                  const std::vector<std::string>& names, const http::Request& r) {
  std::vector<test::Case> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    auto c = cases.Get(domain::id::NewTestID(project, name, true));
    // The first unknown name ends the whole load; the cases found before it are discarded, so a
    // caller never gets a partial list.
    if (!c) {
      throw errors::ConstructStd(400, "Unknown test case",
                                 "One of the chosen test cases doesn't exist (anymore). Please reload the page and "
                                 "choose the test cases again.",
                                 &r)
          .WithLog("The client chose the test case " + platform::text::Quote(name) +
                   ", which the project doesn't have.")
          .WithStackTrace(1)
          .Finish();
    }
    found.push_back(std::move(*c));
  }
  return found;
}

}  // namespace vrn::web::handler::creation
