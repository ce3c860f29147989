/*
 * Fills and prints the two pages that belong to the sequence itself, one before its first case and
 * one after its last. Both methods take the request's entities through startPageWithSequence, put
 * their values into page.Context under largely the same keys, and hand the page to
 * printExecutionPage with a template of their own. What a run has gathered is not kept here: the
 * sequence protocol and the run id travel out with the page.
 */
#include "web/handler/execution/sequence_printer.h"

#include "platform/tmpl/value.h"
#include "web/context/records.h"
#include "web/handler/display/page.h"
#include "web/handler/entities.h"
#include "web/handler/run_ids.h"
#include "web/handler/execution/form.h"
#include "web/handler/execution/printer.h"
#include "web/handler/execution/sequence_run.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;
namespace tmpl = platform::tmpl;
using domain::test::CaseExecutionProtocol;
using domain::test::SequenceVersion;

namespace {

Page startPageWithSequence(const http::Request& r) {
  Page page = StartPage(r);
  // Both pages dereference Project and Sequence, so a request that lacks either ends here with the
  // entities' own error.
  if (!page.Entities.Project || !page.Entities.Sequence) throw page.Entities.Err();
  return page;
}

// One row per case of the version: its name and what its run recorded.
tmpl::List caseSummaries(const SequenceVersion& v, const std::vector<CaseExecutionProtocol>& runs) {
  tmpl::List rows;
  // Stops at the shorter list: three cases with two runs give two rows. Runs and cases are paired
  // by position alone, so runs must be in the order of v.Cases.
  for (std::size_t i = 0; i < v.Cases.size() && i < runs.size(); ++i) {
    const CaseExecutionProtocol& p = runs[i];
    rows.emplace_back(tmpl::Map{{"Result", static_cast<int64_t>(p.Result)},
                                {"Name", v.Cases[i].Name},
                                {"Comment", p.Comment},
                                {"NeededTime", context::Owned(p.GetNeededTime())}});
  }
  return rows;
}

}  // namespace

void sequenceExecutionPrinter::printStartPage(http::Answer& w, const http::Request& r, SequenceVersion& v) const {
  Page page = startPageWithSequence(r);
  const ContextEntities& e = page.Entities;
  // Runs first, so that the estimate, the total and the view of v below are taken after the
  // update.
  domain::test::UpdateInfo(v);
  const domain::test::EstimatedDuration estimated = v.ItemEstimatedDuration();
  const int total = totalWorkSteps(v);

  page.Context.With("isSequence", true)
      .With("isInSequenceExecution", true)
      .With("case", 0)
      .With("Project", display::ShownProject(*e.Project))
      .With("TestObject", context::View(*e.Sequence))
      .With("TestObjectVersion", context::View(v));
  withProgress(page.Context, 1, total);
  page.Context.With("EstimatedMin", estimated.Minutes).With("EstimatedHours", estimated.Hours);
  withNeededTime(page.Context, {});
  // The run id is made here, once per run, from the user and the sequence; the summary only
  // carries on the posted one.
  page.Context.With("seqProtocol", context::Owned(prepareSequenceProtocol(e, v)))
      .With("runID", NewSignedRunID(RunIDForTest(e.User.get(), *e.Sequence)))
      .With("sequenceRow", e.Sequence->Id);
  printExecutionPage(page, w, r, "tab-project/execution/startpage");
}

void sequenceExecutionPrinter::printSummaryPage(http::Answer& w, const http::Request& r, const SequenceVersion& v,
                                                const domain::test::SequenceExecutionProtocol& seq,
                                                const std::vector<CaseExecutionProtocol>& caseRuns,
                                                domain::duration::Duration needed) const {
  Page page = startPageWithSequence(r);
  const ContextEntities& e = page.Entities;
  const int total = totalWorkSteps(v);

  // Case 0 stands for the sequence itself on both pages; step 1 tells the summary from the start
  // page.
  page.Context.With("isSequence", true)
      .With("isInSequenceExecution", true)
      .With("Project", display::ShownProject(*e.Project))
      .With("TestObjectVersion", context::View(v))
      .With("TestObject", context::View(*e.Sequence))
      .With("SubObjects", caseSummaries(v, caseRuns))
      .With("case", 0)
      .With("step", 1);
  // The last unit is left for the save: of 12 units the summary shows 11.
  withProgress(page.Context, total - 1, total);
  withNeededTime(page.Context, needed);
  page.Context.With("seqProtocol", context::Owned(seq)).With("runID", carriedRunID(r)).With("sequenceRow", e.Sequence->Id);
  printExecutionPage(page, w, r, "tab-project/execution/summary");
}

}  // namespace vrn::web::handler::execution
