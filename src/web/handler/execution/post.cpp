// The post of a run: the dispatch by the posted step, and the save.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>

#include "domain/project/permissions.h"
#include "platform/http/redirect.h"
#include "web/errors/errors.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"
#include "web/handler/execution/printer.h"
#include "web/handler/execution/run.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;
using domain::test::CaseExecutionProtocol;
using domain::test::CaseVersion;

namespace {

bool isResult(domain::test::Result r) { return r >= domain::test::NotAssessed && r <= domain::test::NotApplicable; }

void refuseResult(const http::Request& r, domain::test::Result result, std::string_view of) {
  if (!isResult(result)) {
    refuseField(r, "caseProtocol", fmt::format("the result {} is none of the five results", of),
                fmt::format("the result was {}", static_cast<int>(result)));
  }
}

// What the browser may not decide: the run is of the route's case, named
// by one of its names (else 403), of one of its versions (else the 400 of
// an invalid version), of the version the pages showed, names only that
// version's preconditions (else 403), SUT versions and variants, and
// steps, and records only the five results. Steps it holds no entry for
// are stored as not worked through.
void acceptForRoute(const http::Request& r, CaseExecutionProtocol& p, const domain::test::Case& c,
                    const CaseVersion& v, const RunNames& names) {
  const domain::id::TestVersionID& posted = p.TestVersion;
  if (!ofRouteProject(posted, c.ID()) || !names.Has(posted.Test())) throw UnauthorizedAccess(r);
  CheckTestCaseVersionNumber(r, c, posted.TestVersion());
  if (posted.TestVersion() != v.VersionNr) {
    refuseField(r, "caseProtocol",
                fmt::format("it records version {} of the test case, but version {} was executed",
                            posted.TestVersion(), v.VersionNr));
  }
  refuseForeignPreconditions(r, p.PreconditionResults, v.Preconditions);
  refuseForeignSUT(r, "caseProtocol", p.SUTVersion, p.SUTVariant, v.Versions);
  if (p.StepProtocols.size() > v.Steps.size()) {
    refuseField(r, "caseProtocol",
                fmt::format("it holds results of {} steps, but the version has {} steps", p.StepProtocols.size(),
                            v.Steps.size()));
  }
  for (std::size_t i = 0; i < p.StepProtocols.size(); ++i) {
    refuseResult(r, p.StepProtocols[i].Result, fmt::format("of step {}", i + 1));
  }
  refuseResult(r, p.Result, "of the whole run");
  p.StepProtocols.resize(v.Steps.size());
}

// Stores the run on the case of the row it was run on, unless this run
// stored it already; whether it stored it now.
bool storeProtocol(const http::Request& r, const CaseProtocolAdder& protocols, CaseExecutionProtocol& p,
                   int64_t caseRow, std::string_view runID) {
  bool stored = false;
  errors::Try([&] { stored = protocols.AddCaseRun(p, caseRow, runID); },
              [&](std::exception_ptr cause) { return saveFailed(r, cause); });
  return stored;
}

// The case's own page under its current name, which the page's script
// shows with the number of the protocol it saved ("saved"): the request's
// path with the case's segment and the final "execute" replaced, as the
// case may have been renamed during the run, up to its save.
std::string casePage(const http::Request& r, std::string_view currentName, int savedNr) {
  return fmt::format("{}/?fragment=true&saved={}", TestPagePath(r, currentName), savedNr);
}

class Post {
 public:
  Post(const PostStores& stores, const std::optional<SequenceRun>& sequence, http::Answer& w, http::Request& r)
      : stores_(stores), sequence_(sequence), w_(w), r_(r), e_(GetContextEntities(r)) {}

  void Dispatch() {
    if (!e_.Project || !e_.User || !e_.Case) throw e_.Err();
    if (!e_.Project->GetPermissions(e_.User.get()).Execute) throw UnauthorizedAccess(r_);
    const CaseVersion& v = sequence_ ? newestCaseVersion(*e_.Case) : GetTestCaseVersion(r_, *e_.Case);
    ProgressMeter& progress = meter();
    progress.Init(r_);
    const int s = getFormValueInt(r_, "step");
    const int n = static_cast<int>(v.Steps.size());
    if (n == 0 || s == n + 1) return save(v);
    if (s == 0) return printer_.printStepPage(w_, r_, v, 1, progress.Get(), progress.Max(), getCurrentDuration(r_));
    if (s >= 1 && s < n) {
      return printer_.printStepPage(w_, r_, v, s + 1, progress.Get(), progress.Max(), getCurrentDuration(r_));
    }
    if (s == n) return printer_.printSummaryPage(w_, r_, v, progress.Get(), progress.Max(), getCurrentDuration(r_));
    executionPageNotFound(r_);
  }

 private:
  ProgressMeter& meter() {
    if (sequence_ && sequence_->Progress) return *sequence_->Progress;
    own_ = std::make_unique<CaseProgress>();
    return *own_;
  }

  // Only a sequence run's own route hands a run over, and there every case
  // belongs to the run; on the case's route the posted flag alone makes no
  // sequence run.
  // A save sent again for a run that is stored already (a double click, a
  // retry) stores nothing and is answered as the first save was.
  void save(const CaseVersion& v) {
    CaseExecutionProtocol p = readCaseProtocol(r_);
    const RunNames names = sequence_ ? sequence_->CaseNames(p) : loneRunNames(p);
    acceptForRoute(r_, p, *e_.Case, v, names);
    std::string runID = names.runID;
    std::optional<domain::test::SequenceExecutionProtocol> seq;
    if (sequence_) {
      seq = GetCurrentSequenceProtocol(r_);
      if (!seq) refuseField(r_, "seqProtocol", "it is missing");
      runID = sequence_->Accept(*seq, p);
    }
    p.BindToRun(v.ID(), e_.User->DisplayName);
    // Versions are never rewritten: the one the pages showed is the stored
    // one, and the store finds the case by its row inside its write, under
    // whatever name it has by then, or refuses when it is gone.
    const bool stored = storeProtocol(r_, *stores_.Protocols, p, e_.Case->Id,
                                      caseRunID(runID, sequence_ ? sequence_->Position : 0));
    if (seq) {
      seq->CaseExecutionProtocols.push_back(p.ID());
      sequence_->Continue(w_, r_, *seq, p);
      return;
    }
    if (stored) setTaskToDone(e_, p.TestVersion, *stores_.TaskAdder, *stores_.TaskGetter);
    http::Redirect(w_, r_, casePage(r_, p.TestVersion.Test(), p.ProtocolNr), 303);
  }

  // The names of a lone run's case: its run id is made for the user and
  // the case, and its address names the case the run's row does.
  RunNames loneRunNames(const CaseExecutionProtocol& p) const {
    const RunNames names = runNames(r_, RunIDForTest(e_.User.get(), *e_.Case), p.TestVersion.Test());
    refuseContradictedAddress(r_, names, "testcase", "caseRow");
    return names;
  }

  const PostStores& stores_;
  const std::optional<SequenceRun>& sequence_;
  http::Answer& w_;
  http::Request& r_;
  const ContextEntities e_;
  std::unique_ptr<CaseProgress> own_;
  caseExecutionPrinter printer_;
};

}  // namespace

void CaseProgress::Init(const http::Request& r) {
  ContextEntities e = GetContextEntities(r);
  if (!e.Case) throw e.Err();
  const CaseVersion& v = GetTestCaseVersion(r, *e.Case);
  cur_ = getFormValueInt(r, "step") + 2;
  max_ = static_cast<int>(v.Steps.size()) + 3;
}

http::Handler CaseExecutionPost(PostStores stores, std::optional<SequenceRun> sequence) {
  return [stores = std::move(stores), sequence = std::move(sequence)](http::Answer& w, http::Request& r) {
    Post(stores, sequence, w, r).Dispatch();
  };
}

http::Handler CaseStartPageGet() {
  return [printer = caseExecutionPrinter()](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.Project || !e.Case) throw e.Err();
    if (!e.Project->GetPermissions(e.User.get()).Execute) throw UnauthorizedAccess(r);
    const CaseVersion& v = GetTestCaseVersion(r, *e.Case);
    printer.printStartPage(w, r, *e.Case, v, 1, static_cast<int>(v.Steps.size()) + 3, nullptr);
  };
}

}  // namespace vrn::web::handler::execution
