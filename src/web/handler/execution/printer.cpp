/*
 * Fills the template contexts of a case run's start page, step pages and summary, and prints each
 * through one shared call that adds the run's dialogs. A context begins with StartPage, takes the
 * project, case and version, then the progress and the time needed so far. Step and summary pages
 * read the posted form for what the caller does not pass. The start page also settles whether a
 * run begins here or goes on inside a sequence run. No protocol is saved here.
 */
#include "web/handler/execution/printer.h"

#include <string>
#include <utility>
#include <vector>

#include "web/context/context.h"
#include "web/context/records.h"
#include "web/handler/display/page.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"
#include "web/handler/run_ids.h"
#include "web/handler/trees.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;
namespace tmpl = platform::tmpl;
using domain::duration::Duration;
using domain::test::CaseExecutionProtocol;
using domain::test::CaseVersion;

namespace {

constexpr std::string_view kAbortDialog = "modal/execution-abort";
constexpr std::string_view kErrorDialog = "modal/generic-error";

// Throws the entities' error when the request has no project or case, so the step and summary
// pages can dereference both without checks of their own.
Page startPageWithCase(const http::Request& r) {
  Page page = StartPage(r);
  if (!page.Entities.Project || !page.Entities.Case) throw page.Entities.Err();
  return page;
}

// One row of the summary per step of the version; a step the protocol holds
// no entry for shows as not worked through.
tmpl::List stepSummaries(const CaseVersion& v, const CaseExecutionProtocol& p) {
  tmpl::List rows;
  // The version sets the number of rows, not the posted protocol: with 3 steps and 1 posted entry,
  // rows 2 and 3 use a default entry, and entries beyond the version's steps are left out.
  for (std::size_t i = 0; i < v.Steps.size(); ++i) {
    const domain::test::StepExecutionProtocol s =
        i < p.StepProtocols.size() ? p.StepProtocols[i] : domain::test::StepExecutionProtocol{};
    rows.emplace_back(tmpl::Map{{"Action", v.Steps[i].Action},
                                {"Result", static_cast<int64_t>(s.Result)},
                                {"ObservedBehavior", s.ObservedBehavior},
                                {"Comment", s.Comment},
                                {"NeededTime", context::Owned(s.NeededTime)}});
  }
  return rows;
}

}  // namespace

void withProgress(context::Context& ctx, int current, int total) {
  ctx.With("ProgressBarCurrent", current)
      .With("ProgressBarTotal", total)
      .With("ProgressBarPercent", progressPercent(current, total));
}

void withNeededTime(context::Context& ctx, Duration needed) {
  const auto hms = needed.ConvertToHHMMSS();
  ctx.With("hours", hms.Hours).With("minutes", hms.Minutes).With("seconds", hms.Seconds);
}

int progressPercent(int current, int total) {
  // A total of zero or less gives 0 instead of a division by zero. Dividing as double keeps the
  // fraction that integer division would drop: 2 of 6 gives 33.3, cut to 33. A current above total
  // is not capped at 100.
  if (total <= 0) return 0;
  return static_cast<int>(static_cast<double>(current) / static_cast<double>(total) * 100);
}

void printExecutionPage(const Page& page, http::Answer& w, const http::Request& r, std::string_view pageFile) {
  page.Print(w, r, Frame::Project, {pageFile, kAbortDialog, kErrorDialog});
}

CaseExecutionProtocol prepareCaseProtocol(const ContextEntities& e, const CaseVersion& v) {
  return preparedProtocol<CaseExecutionProtocol>(e, v);
}

// A sequence protocol handed in wins over a posted one. With neither, seq stays null and the page
// opens a lone run under a newly signed run id; otherwise the run id, SUT version and variant are
// carried on.
void caseExecutionPrinter::printStartPage(http::Answer& w, const http::Request& r, const domain::test::Case& c,
                                          const CaseVersion& v, int current, int total,
                                          const domain::test::SequenceExecutionProtocol* seq) const {
  Page page = StartPage(r);
  const ContextEntities& e = page.Entities;
  if (!e.Project) throw e.Err();
  // Declared outside the if because seq may point into it until the page is printed.
  std::optional<domain::test::SequenceExecutionProtocol> posted;
  if (!seq) {
    posted = GetCurrentSequenceProtocol(r);
    if (posted) seq = &*posted;
  }
  // Only a sequence run has earlier time to carry on; a lone run starts from a default duration.
  const Duration needed = seq ? getSequenceRunDuration(r) : Duration();
  const auto estimated = v.Duration.ConvertToHHMMSS();
  const CaseExecutionProtocol prepared = prepareCaseProtocol(e, v);

  // In a sequence run the posted case number is the case just finished, or 0 before the first, so
  // adding 1 names the case this page starts: once case 1 is saved, the page carries 2.
  page.Context.With("isSequence", false)
      .With("isInSequenceExecution", seq != nullptr)
      .With("case", getFormValueInt(r, "case") + 1)
      .With("Project", display::ShownProject(*e.Project))
      .With("TestObject", context::View(c))
      .With("TestObjectVersion", context::View(v))
      .With("EstimatedMin", estimated.Minutes)
      .With("EstimatedHours", estimated.Hours);
  withProgress(page.Context, current, total);
  page.Context.With("inputSUTVersion", seq ? seq->SUTVersion : std::string())
      .With("inputSUTVariant", seq ? seq->SUTVariant : std::string());
  withNeededTime(page.Context, needed);
  // Inside a sequence run the run and its name go on from the sequence's
  // start page; a lone run begins here.
  page.Context.With("isAnonymous", seq ? seq->IsAnonymous : false)
      .With("runID", seq ? carriedRunID(r) : NewSignedRunID(RunIDForTest(e.User.get(), c)))
      .With("caseRow", c.Id)
      .With("sequenceRow", e.Sequence ? e.Sequence->Id : 0)
      .With("caseProtocol", context::Owned(prepared))
      .With("seqProtocol", seq ? context::Owned(*seq)
                                 : tmpl::Value(std::shared_ptr<const domain::test::SequenceExecutionProtocol>()));
  printExecutionPage(page, w, r, "tab-project/execution/startpage");
}

void caseExecutionPrinter::printStepPage(http::Answer& w, const http::Request& r, const CaseVersion& v, int k,
                                         int current, int total, Duration needed) const {
  Page page = startPageWithCase(r);
  const ContextEntities& e = page.Entities;
  // k counts from 1, the list from 0. at() throws std::out_of_range for a k outside 1..n,
  // including 0, which wraps to a huge index.
  const domain::test::Step& step = v.Steps.at(static_cast<std::size_t>(k - 1));
  // Dispatch reads a posted step as the page just completed, so this page carries its own k: in a
  // version of 3 steps, 1 leads to the page of step 2, and 3 to the summary. The case number stays
  // as posted, as the run is still on the same case.
  page.Context.With("isSequence", false)
      .With("isInSequenceExecution", inSequence(r))
      .With("Project", display::ShownProject(*e.Project))
      .With("TestObject", context::View(*e.Case))
      .With("TestObjectVersion", context::View(v))
      .With("step", k)
      .With("case", getFormValueInt(r, "case"))
      .With("caseRow", e.Case->Id);
  withProgress(page.Context, current, total);
  page.Context.With("Action", step.Action).With("ExpectedResult", step.ExpectedResult);
  withNeededTime(page.Context, needed);
  // The page gets an empty result even when the posted protocol already holds an entry for this
  // step.
  page.Context.With("stepProtocol", context::Owned(domain::test::StepExecutionProtocol{}));
  printExecutionPage(page, w, r, "tab-project/execution/step");
}

void caseExecutionPrinter::printSummaryPage(http::Answer& w, const http::Request& r, const CaseVersion& v,
                                            int current, int total, Duration needed) const {
  Page page = startPageWithCase(r);
  const ContextEntities& e = page.Entities;
  const CaseExecutionProtocol posted = readCaseProtocol(r);
  // One past the last step is the number Dispatch takes as the order to save: with 3 steps the
  // summary carries 4.
  page.Context.With("isInSequenceExecution", inSequence(r))
      .With("isSequence", false)
      .With("TestObjectVersion", context::View(v))
      .With("Project", display::ShownProject(*e.Project))
      .With("TestObject", context::View(*e.Case))
      .With("SubObjects", stepSummaries(v, posted))
      .With("case", getFormValueInt(r, "case"))
      .With("caseRow", e.Case->Id)
      .With("step", static_cast<int>(v.Steps.size()) + 1);
  withProgress(page.Context, current, total);
  withNeededTime(page.Context, needed);
  printExecutionPage(page, w, r, "tab-project/execution/summary");
}

}  // namespace vrn::web::handler::execution
