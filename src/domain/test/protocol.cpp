/*
 * Fills in execution protocols as a run proceeds and rolls case results up into a sequence result.
 * A case protocol takes its steps through SaveStep and its overall result through Finish; the
 * sequence protocol then keeps only its id and folds in its result. UpdateResult repeats that fold
 * with case protocols fetched by those ids. BindToRun changes the version and number that ID() is
 * made of, so an id taken earlier no longer names the protocol.
 */
#include "domain/test/protocol.h"
#include "domain/test/error.h"

#include <algorithm>

namespace vrn::domain::test {
namespace {

using platform::timeutil::Time;

// Two results of a sequence run combined: any Fail fails, two Pass pass, two
// NotAssessed stay not assessed, anything else is partially successful.
Result combine(Result x, Result y) {
  if (x == Fail || y == Fail) return Fail;
  if (x == Pass && y == Pass) return Pass;
  if (x == NotAssessed && y == NotAssessed) return NotAssessed;
  // Two NotApplicable end here too. Once a fold has reached this value only a Fail can change it,
  // so the order of the later results does not matter.
  return PartiallySuccessful;
}

// A template because the two protocol structs share these four fields but no base class. Fields
// not set here, such as the result and comment, stay as posted.
template <class Protocol>
void bindToRun(Protocol& p, const id::TestVersionID& routeVersion, const std::string& userName) {
  p.TestVersion = routeVersion;
  p.ProtocolNr = 0;
  p.UserName = userName;
  p.ExecutionDate = Time::Now();
}

// The offset must match too: 12:00 at +00:00 and 13:00 at +01:00 are one instant but count as
// different here.
bool sameMoment(const Time& a, const Time& b) { return a == b && a.Offset() == b.Offset(); }

}  // namespace

duration::Duration CaseExecutionProtocol::GetNeededTime() const {
  duration::Duration total = OtherNeededTime;
  for (const StepExecutionProtocol& s : StepProtocols) total = total.Add(s.NeededTime);
  return total;
}

// Written out by hand, so a new field has to be added here as well or a difference in it goes
// unnoticed.
bool CaseExecutionProtocol::Equals(const CaseExecutionProtocol& o) const {
  return TestVersion == o.TestVersion && ProtocolNr == o.ProtocolNr && SUTVersion == o.SUTVersion &&
         SUTVariant == o.SUTVariant && sameMoment(ExecutionDate, o.ExecutionDate) && UserName == o.UserName &&
         IsAnonymous == o.IsAnonymous && PreconditionResults == o.PreconditionResults &&
         StepProtocols == o.StepProtocols && Result == o.Result && Comment == o.Comment &&
         OtherNeededTime == o.OtherNeededTime;
}

// Looks at Visited alone: a step saved with the result NotAssessed still counts as worked through.
bool CaseExecutionProtocol::IsFinished() const {
  return std::all_of(StepProtocols.begin(), StepProtocols.end(), [](const StepExecutionProtocol& s) { return s.Visited; });
}

void CaseExecutionProtocol::SaveStep(int stepNr, std::string observedBehavior, test::Result result,
                                     std::string comment, duration::Duration neededTime) {
  if (stepNr < 1 || stepNr > static_cast<int>(StepProtocols.size())) {
    throw Error("step " + std::to_string(stepNr) + " is not a step of this protocol (it has " +
                std::to_string(StepProtocols.size()) + ")");
  }
  // Replaces the whole step record, so saving a step again overwrites its time instead of adding
  // to it. Step 1 is at index 0.
  StepProtocols[static_cast<std::size_t>(stepNr - 1)] =
      StepExecutionProtocol{neededTime, std::move(observedBehavior), result, std::move(comment), true};
}

void CaseExecutionProtocol::Finish(test::Result result, std::string comment, duration::Duration neededTime) {
  // Time adds up over repeated calls while result and comment are replaced: 10 s and then 5 s
  // leave 15 s.
  OtherNeededTime = OtherNeededTime.Add(neededTime);
  Result = result;
  Comment = std::move(comment);
}

void CaseExecutionProtocol::BindToRun(const id::TestVersionID& routeVersion, const std::string& userName) {
  bindToRun(*this, routeVersion, userName);
}

bool SequenceExecutionProtocol::Equals(const SequenceExecutionProtocol& o) const {
  return TestVersion == o.TestVersion && ProtocolNr == o.ProtocolNr && Result == o.Result &&
         SUTVersion == o.SUTVersion && SUTVariant == o.SUTVariant && sameMoment(ExecutionDate, o.ExecutionDate) &&
         UserName == o.UserName && IsAnonymous == o.IsAnonymous && PreconditionResults == o.PreconditionResults &&
         CaseExecutionProtocols == o.CaseExecutionProtocols && OtherNeededTime == o.OtherNeededTime;
}

// The first case protocol sets the result; each later one is combined with it.
void SequenceExecutionProtocol::updateResultNewCaseProtocol(const CaseExecutionProtocol& p) {
  // AddCaseExecutionProtocol appends the id before calling this, so the first protocol is
  // recognised by a list of one that holds its own id.
  if (CaseExecutionProtocols.empty() || (CaseExecutionProtocols.size() == 1 && CaseExecutionProtocols[0] == p.ID())) {
    Result = p.Result;
  } else {
    Result = combine(Result, p.Result);
  }
}

void SequenceExecutionProtocol::AddCaseExecutionProtocol(const CaseExecutionProtocol& p) {
  CaseExecutionProtocols.push_back(p.ID());
  updateResultNewCaseProtocol(p);
}

void SequenceExecutionProtocol::UpdateResult(const CaseProtocolGetter& getter) {
  if (CaseExecutionProtocols.empty()) {
    Result = NotAssessed;
    return;
  }
  for (std::size_t i = 0; i < CaseExecutionProtocols.size(); ++i) {
    const CaseExecutionProtocol p = getter.GetCaseExecutionProtocol(CaseExecutionProtocols[i]);
    // Drops the old Result, which could otherwise leave a stale Fail in place. With several
    // protocols the call below then combines the first result with itself. That changes only
    // NotApplicable, to PartiallySuccessful, which is what it would become with any later result
    // but Fail, and a Fail still wins.
    if (i == 0) Result = p.Result;
    updateResultNewCaseProtocol(p);
  }
}

void SequenceExecutionProtocol::BindToRun(const id::TestVersionID& routeVersion, const std::string& userName) {
  bindToRun(*this, routeVersion, userName);
}

}  // namespace vrn::domain::test
