// The routes of a sequence run: its start page, the walk over its cases by
// the posted "case", and the PUT that stores the sequence protocol.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/redirect.h"
#include "web/errors/errors.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"
#include "web/handler/execution/printer.h"
#include "web/handler/execution/run.h"
#include "web/handler/execution/sequence_printer.h"
#include "web/handler/execution/sequence_run.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/versions.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::SequenceExecutionProtocol;
using domain::test::SequenceVersion;

namespace {

ContextEntities executingEntities(const http::Request& r) {
  ContextEntities e = GetContextEntities(r);
  if (!e.Project || !e.User || !e.Sequence) throw e.Err();
  if (!e.Project->GetPermissions(e.User.get()).Execute) throw UnauthorizedAccess(r);
  return e;
}

SequenceExecutionProtocol postedSequenceProtocol(const http::Request& r) {
  std::optional<SequenceExecutionProtocol> seq = GetCurrentSequenceProtocol(r);
  if (!seq) refuseField(r, "seqProtocol", "it is missing");
  return std::move(*seq);
}

// One post of a sequence run. Everything it builds lives for this request.
class SequencePost {
 public:
  SequencePost(const PostStores& stores, const RunCaseProtocols& runs, http::Answer& w, http::Request& r)
      : stores_(stores), runs_(runs), w_(w), r_(r), e_(executingEntities(r)) {}

  void Dispatch() {
    SequenceVersion& v = GetTestSequenceVersion(r_, *e_.Sequence);
    const int c = getFormValueInt(r_, "case");
    const int s = getFormValueInt(r_, "step");
    const int n = static_cast<int>(v.Cases.size());
    progress_->Init(r_);
    if (c >= 1 && c <= n) return runCase(v, c);
    if (c == 0 && s == 0) return startFirstCase(v);
    // The sequence's page under its current name; the router adds the
    // final "/" it is served under.
    if ((c == 0 && s == 1) || c == n + 1) {
      return http::Redirect(w_, r_, TestPagePath(r_, e_.Sequence->Name) + "?fragment=true", 303);
    }
    executionPageNotFound(r_);
  }

 private:
  void startFirstCase(const SequenceVersion& v) {
    if (v.Cases.empty()) executionPageNotFound(r_);
    const SequenceExecutionProtocol seq = postedSequenceProtocol(r_);
    acceptSequenceProtocol(r_, e_, seq, *e_.Sequence, v);
    listedCaseProtocols(r_, e_, seq, v, 0, runs_);
    const Case& first = v.Cases.front();
    printer_.printStartPage(w_, r_, first, newestCaseVersion(first), progress_->Get(), progress_->Max(), &seq);
  }

  // The case at position c serves the request, as on its own route but in
  // its newest version and handing its stored protocol back to the run.
  void runCase(const SequenceVersion& v, int c) {
    middleware::AddToContext(r_, middleware::TestCaseKey(),
                             std::make_shared<Case>(v.Cases[static_cast<std::size_t>(c - 1)]));
    SequenceRun run{
        .Progress = progress_,
        .Position = c,
        .CaseNames = [&](const CaseExecutionProtocol& p) {
          return caseNamesInSequenceRun(r_, v, c, p.TestVersion.Test());
        },
        .Accept =
            [&](const SequenceExecutionProtocol& seq, const CaseExecutionProtocol& p) {
              std::string runID = acceptSequenceProtocol(r_, e_, seq, *e_.Sequence, v);
              listed_ = listedCaseProtocols(r_, e_, seq, v, static_cast<std::size_t>(c - 1), runs_);
              acceptRunCaseProtocol(r_, seq, p);
              // A case start page follows all but the last case, and it
              // refuses what it cannot carry on before anything is stored.
              needed_ = c < static_cast<int>(v.Cases.size()) ? getSequenceRunDuration(r_) : getCurrentDuration(r_);
              return runID;
            },
        .Continue =
            [&](http::Answer& w, http::Request& r, SequenceExecutionProtocol& seq, const CaseExecutionProtocol& p) {
              listed_.push_back(p);
              seq.CaseExecutionProtocols = idsOf(listed_);
              handOver(w, r, v, c, seq);
            },
    };
    CaseExecutionPost(stores_, std::move(run))(w_, r_);
  }

  // After the case at position c is stored: the next case's start page, or
  // after the last case the sequence's summary.
  void handOver(http::Answer& w, const http::Request& r, const SequenceVersion& v, int c,
                const SequenceExecutionProtocol& seq) const {
    if (c == static_cast<int>(v.Cases.size())) return summary_.printSummaryPage(w, r, v, seq, listed_, needed_);
    const Case& next = v.Cases[static_cast<std::size_t>(c)];
    printer_.printStartPage(w, r, next, newestCaseVersion(next), progress_->Get(), progress_->Max(), &seq);
  }

  const PostStores& stores_;
  const RunCaseProtocols& runs_;
  http::Answer& w_;
  http::Request& r_;
  const ContextEntities e_;
  std::shared_ptr<SequenceProgress> progress_ = std::make_shared<SequenceProgress>();
  std::vector<CaseExecutionProtocol> listed_;  // the case runs of the sequence run so far
  domain::duration::Duration needed_;
  caseExecutionPrinter printer_;
  sequenceExecutionPrinter summary_;
};

// Stamps and rolls up the protocol, and stores it with its case runs; the
// store numbers it. Two saves of one run at once both pass the checks
// before; the store takes the first, and the second is the same run sent
// again (told what the first was told) or, when the page named no run, told
// that the run is saved. Whether the protocol was stored now.
bool saveSequenceProtocol(const http::Request& r, const ContextEntities& e, const SequencePutStores& stores,
                          const SequenceVersion& v, SequenceExecutionProtocol& seq, std::string_view runID) {
  seq.BindToRun(v.ID(), e.User->DisplayName);
  seq.UpdateResult(*stores.Results);
  // The store finds the sequence and the cases of the listed runs by their
  // rows inside its write, whatever they are named by then. Another
  // sequence run holding one of the listed case runs is a failure of the
  // kind Tied, answered by its kind.
  const std::vector<int64_t> caseRows = caseRowsOf(v, seq.CaseExecutionProtocols.size());
  bool stored = false;
  errors::Try([&] { stored = stores.Protocols->AddSequenceRun(seq, e.Sequence->Id, caseRows, runID); },
              [&](std::exception_ptr cause) { return saveFailed(r, cause); });
  return stored;
}

// The page's script names the stored protocol on the page it goes on to.
void answerSaved(http::Answer& w, int protocolNr) {
  w.Header().Set("savedProtocol", std::to_string(protocolNr));
  w.WriteHeader(200);
}

}  // namespace

http::Handler SequenceStartPageGet() {
  return [printer = sequenceExecutionPrinter()](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.Project || !e.Sequence) throw e.Err();
    if (!e.Project->GetPermissions(e.User.get()).Execute) throw UnauthorizedAccess(r);
    printer.printStartPage(w, r, GetTestSequenceVersion(r, *e.Sequence));
  };
}

http::Handler SequenceExecutionPost(PostStores stores, std::shared_ptr<const RunCaseProtocols> runs) {
  return [stores = std::move(stores), runs = std::move(runs)](http::Answer& w, http::Request& r) {
    SequencePost(stores, *runs, w, r).Dispatch();
  };
}

// The protocol must be of the version the request names: a run is never
// stored as one of another version than the one its pages showed. A run
// saved before its first case lists no case run: it is stored as it is, Not
// assessed, and closes no task, as nothing of the sequence was tested.
http::Handler SequenceExecutionPut(SequencePutStores stores) {
  return [stores = std::move(stores)](http::Answer& w, http::Request& r) {
    const ContextEntities e = executingEntities(r);
    SequenceExecutionProtocol seq = postedSequenceProtocol(r);
    if (r.FormValue("version").value_or("").empty()) refuseField(r, "version", "it is missing");
    const SequenceVersion& v = GetTestSequenceVersion(r, *e.Sequence);
    // The same run sent again finds its case runs tied already: it is
    // answered before they are checked, and also when its first send tied
    // them while they were checked.
    const std::string runID = acceptSequenceProtocol(r, e, seq, *e.Sequence, v);
    const auto savedBefore = [&]() -> std::optional<int> {
      if (runID.empty()) return std::nullopt;
      return stores.Protocols->SequenceRunNr(e.Sequence->Id, runID);
    };
    if (const auto saved = savedBefore()) return answerSaved(w, *saved);
    const bool casesRun = !seq.CaseExecutionProtocols.empty() || v.Cases.empty();
    try {
      seq.CaseExecutionProtocols =
          idsOf(listedCaseProtocols(r, e, seq, v, casesRun ? v.Cases.size() : 0, *stores.Runs));
    } catch (...) {
      if (const auto saved = savedBefore()) return answerSaved(w, *saved);
      throw;
    }
    const bool stored = saveSequenceProtocol(r, e, stores, v, seq, runID);
    if (stored && casesRun) setTaskToDone(e, e.Sequence->ID(), *stores.TaskAdder, *stores.TaskGetter);
    answerSaved(w, seq.ProtocolNr);
  };
}

}  // namespace vrn::web::handler::execution
