/*
 * Reads the posted fields of a run into typed values and holds them against the test, the route
 * and the version executed. Reading goes through readField, which hands over a parsed value or
 * ends in refuseField. The checks return normally when the post is consistent and throw otherwise,
 * so a handler calls them before it stores anything. The names that runNames settles are what
 * refuseContradictedAddress later compares the address with, so runNames has to come first.
 */
#include "web/handler/execution/form.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/execution/execution.h"
#include "web/handler/run_ids.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;

namespace {

// The field as the page names it to the user.
std::string_view shownField(std::string_view field) {
  // A field without an entry here is still refused properly, but the user reads only "A field".
  // The words start the sentence that refuseField builds, hence the capitals.
  if (field == "caseProtocol") return "The record of the test case run";
  if (field == "seqProtocol") return "The record of the test sequence run";
  if (field == "duration") return "The time needed so far";
  if (field == "version") return "The version number";
  if (field == "uploadSrc") return "The uploaded file";
  if (field == "runID") return "The name of the run";
  if (field == "caseRow") return "The test case that the run names";
  if (field == "sequenceRow") return "The test sequence that the run names";
  return "A field";
}

template <class T>
T readField(const http::Request& r, std::string_view field) {
  const std::string text = r.FormValue(field).value_or("");
  // Stands outside the try block, since the catch would otherwise take this refusal for a parse
  // error and report "it could not be read".
  if (text.empty()) refuseField(r, field, "it is missing");
  try {
    return platform::jsonform::Read<T>(text);
  } catch (const std::exception& e) {
    refuseField(r, field, "it could not be read", e.what());
  }
}

}  // namespace

void refuseField(const http::Request& r, std::string_view field, std::string_view why, std::string_view detail,
                 std::source_location at) {
  // The default for `at` is evaluated where refuseField is called, so the trace names the check
  // that refused. For a field refused through readField that is a line of readField, not of the
  // handler.
  throw errors::ConstructStd(400, "Invalid execution data.",
                             errors::WithIssueTrackerLink(fmt::format(
                                 "{} sent by your client cannot be used: {}. If you believe this is a bug please "
                                 "contact us via our ",
                                 shownField(field), why)),
                             &r)
      .WithLogf("Client sent an unusable {}: {}{}{}", field, why, detail.empty() ? "" : ": ", detail)
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

void refuseForeignPreconditions(const http::Request& r, const std::vector<domain::test::PreconditionResult>& results,
                                const std::vector<domain::test::Precondition>& own) {
  // Checks one direction only: with own preconditions A and B, results for B alone pass, while
  // results for B and C throw at C. An empty list of results passes.
  for (const auto& result : results) {
    const bool known = std::any_of(own.begin(), own.end(), [&](const domain::test::Precondition& pre) {
      return pre.Id == result.Precondition.Id;
    });
    if (!known) throw UnauthorizedAccess(r);
  }
}

std::string carriedRunID(const http::Request& r) {
  // No value means a refusal, whereas an empty id is a valid answer and is returned.
  std::optional<std::string> id = PostedSignedRunID(r);
  if (!id) refuseField(r, "runID", "it is not one that the run's pages made");
  return std::move(*id);
}

RunNames runNames(const http::Request& r, const RunIDFor& t, std::string_view posted) {
  RunNames names{carriedRunID(r), t.name, std::nullopt};
  if (names.runID.empty()) return names;
  // Only the name is swapped; user, row and kind stay those of t, so a posted name cannot carry an
  // id over to another user or row.
  RunIDFor began = t;
  began.name = std::string(posted);
  // The posted name comes from the client and counts only once the id proves it. If a test is
  // renamed from "Login" to "Sign in" during a run, an id made for "Login" and posted with "Login"
  // sets began to "Login", and both names hold. Posted with "Other", the same id fits neither name
  // and is refused.
  if (RunIDMadeFor(names.runID, began)) {
    names.began = began.name;
  } else if (!RunIDMadeFor(names.runID, t)) {
    refuseField(r, "runID", "it is not one that the run's pages made for you and this test",
                fmt::format("the run id {} names no run of {} on row {} under {} or {}", names.runID,
                            platform::text::Quote(t.user), t.row, platform::text::Quote(posted),
                            platform::text::Quote(t.name)));
  }
  return names;
}

void refuseContradictedAddress(const http::Request& r, const RunNames& names, std::string_view param,
                               std::string_view rowField) {
  const std::string address = r.Param(param).value_or("");
  if (names.Has(address)) return;
  refuseField(r, rowField, "it names another test than the address the run was sent to",
              fmt::format("the address names {}, the row {}", platform::text::Quote(address),
                          platform::text::Quote(names.current)));
}

bool ofRouteProject(const domain::id::TestID& posted, const domain::id::TestID& route) {
  // The casts limit the comparison to the project part, so a posted test with another name than
  // the route's still passes if project and kind agree.
  return static_cast<const domain::id::ProjectID&>(posted) == static_cast<const domain::id::ProjectID&>(route) &&
         posted.IsCase() == route.IsCase();
}

void refuseForeignSUT(const http::Request& r, std::string_view field, std::string_view sutVersion,
                      std::string_view sutVariant, const domain::test::SUTVersions& listed) {
  const std::string detail = fmt::format("the run was on {} {}", platform::text::Quote(sutVersion),
                                         platform::text::Quote(sutVariant));
  // Without a version there is no entry to look a variant up in, so this case is settled before
  // the search.
  if (sutVersion.empty()) {
    if (!sutVariant.empty()) refuseField(r, field, "it names a variant of no SUT version", detail);
    return;
  }
  const auto version = listed.find(std::string(sutVersion));
  if (version == listed.end()) {
    // Does not return, which is why the iterator can be dereferenced below.
    refuseField(r, field, "it names a SUT version that the version executed does not list", detail);
  }
  const auto& variants = version->second.Variants;
  // If the list holds version "1.0" with the variant "Win", then "1.0" with no variant passes and
  // "1.0" with "Mac" is refused.
  if (!sutVariant.empty() && std::none_of(variants.begin(), variants.end(),
                                          [&](const auto& v) { return v.Name == sutVariant; })) {
    refuseField(r, field, "it names a variant that its SUT version does not list in the version executed", detail);
  }
}

int getFormValueInt(const http::Request& r, std::string_view key) {
  const std::string text = r.FormValue(key).value_or("");
  if (text.empty()) return -2;
  return StringToInt(text);
}

bool inSequence(const http::Request& r) { return r.FormValue("isInSequenceExecution").value_or("") == "true"; }

domain::duration::Duration getCurrentDuration(const http::Request& r) {
  return readField<domain::duration::Duration>(r, "duration");
}

domain::duration::Duration getSequenceRunDuration(const http::Request& r, std::source_location at) {
  // Reading into an optional keeps a JSON null apart from a real duration; missing or malformed
  // text has already thrown in readField.
  const auto needed = readField<std::optional<domain::duration::Duration>>(r, "duration");
  if (needed) return *needed;
  throw errors::ConstructStd(400, "Saving input failed",
                             "We were unable to load the needed time so far from your cookie. This is our fault. We "
                             "don't know how this happened and are terribly sorry :| (Maybe the cookie monster ate "
                             "them)",
                             &r)
      .WithLog("Error while trying to get needed time.")
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

domain::test::CaseExecutionProtocol readCaseProtocol(const http::Request& r) {
  domain::test::CaseExecutionProtocol p = readField<domain::test::CaseExecutionProtocol>(r, "caseProtocol");
  // Needs the parsed protocol, so unreadable JSON is refused before any text length is looked at.
  RefuseLongTexts(r, p);
  return p;
}

std::optional<domain::test::SequenceExecutionProtocol> GetCurrentSequenceProtocol(const http::Request& r) {
  // Asked first because readField refuses an empty field, while here it just means there is no
  // sequence protocol. Text that is present but unreadable still throws.
  if (r.FormValue("seqProtocol").value_or("").empty()) return std::nullopt;
  return readField<domain::test::SequenceExecutionProtocol>(r, "seqProtocol");
}

}  // namespace vrn::web::handler::execution
