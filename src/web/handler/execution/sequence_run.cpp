/*
 * Counts the work units of a sequence run and checks the records that its posts bring back. The
 * run so far lives in the posted sequence protocol, which is therefore held against the request,
 * the version and the stores. acceptSequenceProtocol checks that protocol itself;
 * listedCaseProtocols then takes its SUT and anonymity as given and measures the listed case runs
 * against them. A refusal leaves by exception, so a caller that goes on has passed the checks.
 */
#include "web/handler/execution/sequence_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/execution/form.h"
#include "web/handler/execution/printer.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/versions.h"
#include "web/middleware/filters.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;
using domain::id::ProtocolID;
using domain::test::CaseExecutionProtocol;
using domain::test::SequenceExecutionProtocol;
using domain::test::SequenceVersion;

namespace {

// The default of at is evaluated where refuse is called, so the location is that of the check that
// failed and not of this helper.
[[noreturn]] void refuse(const http::Request& r, std::string_view why, std::string_view detail = {},
                         std::source_location at = std::source_location::current()) {
  refuseField(r, "seqProtocol", why, detail, at);
}

// The listed case run for the log, as posted.
std::string logged(const ProtocolID& id) { return "the case run " + id.DebugString(); }

// The listed id of the case run at position i, named by the case's current
// name. A name that another case of v bears is another case's run; one that
// none bears is the case's name before a rename during the run.
std::optional<ProtocolID> atPosition(const ProtocolID& listed, const SequenceVersion& v, std::size_t i) {
  // A list longer than the version ends here: with two cases, the third entry has i = 2 and no
  // case to belong to.
  if (i >= v.Cases.size()) return std::nullopt;
  const domain::id::TestID& at = v.Cases[i].ID();
  // The cast leaves only project, name and kind to compare; the version and the protocol number
  // play no part in whose run it is.
  if (static_cast<const domain::id::TestID&>(listed) == at) return listed;
  if (!listed.IsCase()) return std::nullopt;
  for (const domain::test::Case& other : v.Cases) {
    if (other.Name == listed.Test()) return std::nullopt;
  }
  // With the cases Login and Cart, an id named Cart at the first position was refused above, while
  // one named Signin, which no case bears, becomes Login here. Its test version and protocol
  // number stay, and the lookup by row then decides whether such a run exists.
  return ProtocolID(domain::id::TestVersionID(at, listed.TestVersion()), listed.Protocol);
}

bool sameRun(const SequenceExecutionProtocol& seq, const CaseExecutionProtocol& p) {
  return p.SUTVersion == seq.SUTVersion && p.SUTVariant == seq.SUTVariant && p.IsAnonymous == seq.IsAnonymous;
}

// The case run listed at position i (from 0) is of this run, or the list is
// refused; shown is the listed run as posted, for the log.
void acceptListed(const http::Request& r, const ContextEntities& e, const SequenceExecutionProtocol& seq,
                  std::size_t i, const ProtocolID& id, int64_t caseRow, std::string_view shown,
                  const CaseExecutionProtocol& stored, const RunCaseProtocols& runs) {
  if (stored.UserName != e.User->DisplayName) {
    refuse(r, fmt::format("the case run at position {} was recorded by another tester", i + 1), shown);
  }
  if (!sameRun(seq, stored)) {
    refuse(r, fmt::format("the case run at position {} was recorded in another run", i + 1), shown);
  }
  // Asked last, so that the 409 is kept for runs that otherwise fit: a tied run of another tester
  // gets the 400 above.
  if (runs.CaseRunIsTied(caseRow, id.TestVersion(), id.Protocol)) {
    refuseRunSavedMeanwhile(r, fmt::format("{} at position {} belongs to another sequence run", shown, i + 1));
  }
}

}  // namespace

// The tester reads the fixed text; what goes to the log only.
void refuseRunSavedMeanwhile(const http::Request& r, const std::string& what, std::source_location at) {
  throw errors::ConstructStd(409, "The run was saved already",
                             "Another request saved the runs of this sequence run meanwhile, so nothing was saved "
                             "now. Please open the protocols of the sequence to find the saved run, or run the "
                             "sequence again.",
                             &r)
      .WithLog("The case runs of the sequence run belong to another sequence run: " + what)
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

// Two cases with 2 and 3 steps give 5 + 2 * 2 + 3 = 12.
int totalWorkSteps(const SequenceVersion& v) {
  return v.CountIncludedSteps() + 2 * static_cast<int>(v.Cases.size()) + 3;
}

// CountIncludedStepsUpTo takes the index, from 0, of the last case to count, hence c - 2 for the
// case in front of position c. If the first case has 2 steps, c = 2 gives 2 + 2 + 1 = 5; c = 1
// asks for index -1, no steps, and gives 1 for the sequence's start page.
int totalWorkStepsUpTo(const SequenceVersion& v, int c) {
  if (c <= 0) return 0;
  return v.CountIncludedStepsUpTo(c - 2) + 2 * (c - 1) + 1;
}

void SequenceProgress::Init(const http::Request& r) {
  ContextEntities e = GetContextEntities(r);
  if (!e.Sequence) throw e.Err();
  const SequenceVersion& v = GetTestSequenceVersion(r, *e.Sequence);
  // The post names the page being left, but the meter is for the page that follows. One unit of
  // the 2 is the posted case's own start page, the other the move onward: case 1, step 0 gives 0 +
  // 1 + 2 = 3, and case 0, step 0 gives 2, the first case's start page.
  cur_ = getFormValueInt(r, "step") + totalWorkStepsUpTo(v, getFormValueInt(r, "case")) + 2;
  max_ = totalWorkSteps(v);
}

SequenceExecutionProtocol prepareSequenceProtocol(const ContextEntities& e, const SequenceVersion& v) {
  return preparedProtocol<SequenceExecutionProtocol>(e, v);
}

std::string acceptSequenceProtocol(const http::Request& r, const ContextEntities& e,
                                   const SequenceExecutionProtocol& seq, const domain::test::Sequence& s,
                                   const SequenceVersion& v) {
  const domain::id::TestVersionID& posted = seq.TestVersion;
  const RunNames names = runNames(r, RunIDForTest(e.User.get(), s), posted.Test());
  refuseContradictedAddress(r, names, "testsequence", "sequenceRow");
  if (!ofRouteProject(posted, s.ID()) || !names.Has(posted.Test())) throw UnauthorizedAccess(r);
  CheckTestSequenceVersionNumber(r, s, posted.TestVersion());
  // The check above refuses a number the sequence does not have; this one refuses an existing
  // version that is not the one executed, such as 1 while 2 runs.
  if (posted.TestVersion() != v.VersionNr) {
    refuse(r, fmt::format("it records version {} of the test sequence, but version {} is executed",
                          posted.TestVersion(), v.VersionNr));
  }
  refuseForeignPreconditions(r, seq.PreconditionResults, v.Preconditions);
  // Reads SequenceInfo as v carries it and does not refresh it, so v has to arrive with its info
  // up to date.
  refuseForeignSUT(r, "seqProtocol", seq.SUTVersion, seq.SUTVariant, v.SequenceInfo.Versions);
  return names.runID;
}

RunNames caseNamesInSequenceRun(const http::Request& r, const SequenceVersion& v, int position,
                                std::string_view posted) {
  // at() throws for a position outside the version, also for 0, which wraps round to a huge index.
  const domain::test::Case& c = v.Cases.at(static_cast<std::size_t>(position - 1));
  RunNames names{{}, c.Name, std::nullopt};
  const std::optional<int64_t> row = middleware::PostedTestRow(r, "caseRow");
  if (row && *row != c.Id) {
    refuseField(r, "caseRow", "it names another test case than the one at this place of the sequence",
                fmt::format("the row {} where the case at {} has the row {}", *row, position, c.Id));
  }
  const bool borne = std::any_of(v.Cases.begin(), v.Cases.end(),
                                 [&](const domain::test::Case& other) { return other.Name == posted; });
  // An unknown name counts only together with the row, which was matched to this case above;
  // without a row just the current name holds.
  if (row && !borne) names.began = std::string(posted);
  return names;
}

std::vector<CaseExecutionProtocol> listedCaseProtocols(const http::Request& r, const ContextEntities& e,
                                                       const SequenceExecutionProtocol& seq, const SequenceVersion& v,
                                                       std::size_t count, const RunCaseProtocols& runs) {
  if (!e.Project || !e.User) throw e.Err();
  const auto& listed = seq.CaseExecutionProtocols;
  // Another project's runs are not even read.
  for (const ProtocolID& id : listed) {
    // The whole list is checked before the first lookup, so a foreign run at the end gives the 403
    // even if an earlier entry is wrong too.
    if (!(static_cast<const domain::id::ProjectID&>(id) == e.Project->ID())) throw UnauthorizedAccess(r);
  }
  std::set<ProtocolID> seen;
  std::vector<CaseExecutionProtocol> protocols;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string shown = logged(listed[i]);
    const std::optional<ProtocolID> at = atPosition(listed[i], v, i);
    if (!at) {
      refuse(r, fmt::format("the case run it lists at position {} is not of the case at that position", i + 1),
             shown);
    }
    const ProtocolID& id = *at;
    // Compares ids under the current name, so a run listed once by its old and once by its new
    // name still counts as twice. It takes effect where the version has the same case at two
    // positions; elsewhere atPosition has refused the second entry.
    if (!seen.insert(id).second) refuse(r, fmt::format("it lists the case run at position {} twice", i + 1), shown);
    // The case is found by its row, so that a rename since v was read does
    // not lose its run.
    const int64_t caseRow = v.Cases[i].Id;
    std::optional<CaseExecutionProtocol> stored = runs.FindCaseRun(caseRow, id.TestVersion(), id.Protocol);
    if (!stored) refuse(r, fmt::format("the case run it lists at position {} is not stored", i + 1), shown);
    acceptListed(r, e, seq, i, id, caseRow, shown, *stored, runs);
    protocols.push_back(std::move(*stored));
  }
  // Comes after the loop, so a wrong entry is reported by its position before the length is. An
  // empty list passes when count is 0.
  if (listed.size() != count) {
    refuse(r, fmt::format("it lists {} case runs where this point of the run has {}", listed.size(), count));
  }
  return protocols;
}

// A count beyond the number of cases yields just the rows there are.
std::vector<int64_t> caseRowsOf(const SequenceVersion& v, std::size_t count) {
  std::vector<int64_t> rows;
  for (std::size_t i = 0; i < count && i < v.Cases.size(); ++i) rows.push_back(v.Cases[i].Id);
  return rows;
}

std::vector<ProtocolID> idsOf(const std::vector<CaseExecutionProtocol>& protocols) {
  std::vector<ProtocolID> ids;
  ids.reserve(protocols.size());
  for (const CaseExecutionProtocol& p : protocols) ids.push_back(p.ID());
  return ids;
}

void acceptRunCaseProtocol(const http::Request& r, const SequenceExecutionProtocol& seq,
                           const CaseExecutionProtocol& p) {
  // The same comparison meets the stored run once a later post lists it, so a run that differs is
  // refused before it is stored and can block the sequence run.
  if (!sameRun(seq, p)) {
    // The log detail leaves out anonymity: if both sides read the same there, that is what
    // differed.
    refuseField(r, "caseProtocol", "its SUT version, variant or anonymity differ from those of the sequence run",
                fmt::format("the case run was on {} {}, the sequence run on {} {}", platform::text::Quote(p.SUTVersion),
                            platform::text::Quote(p.SUTVariant), platform::text::Quote(seq.SUTVersion),
                            platform::text::Quote(seq.SUTVariant)));
  }
}

}  // namespace vrn::web::handler::execution
