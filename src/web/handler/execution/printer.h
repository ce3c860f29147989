#pragma once
// The pages of a case run: its start page, the page of one step and the
// summary. The handlers decide which page to show and hand in what the
// request alone does not hold; the printer adds the rest from the request.
// Holds no state: one printer serves every request of a handler.

#include "domain/duration/duration.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "web/context/context.h"
#include "web/handler/entities.h"
#include "web/handler/handler.h"

namespace vrn::web::handler::execution {

class caseExecutionPrinter {
 public:
  // seq: the sequence protocol under way, or nullptr outside a sequence run
  // (then one posted in "seqProtocol" is used, if any).
  void printStartPage(platform::http::Answer& w, const platform::http::Request& r, const domain::test::Case& c,
                      const domain::test::CaseVersion& v, int current, int total,
                      const domain::test::SequenceExecutionProtocol* seq) const;
  // The page of step k (1..n) of the version.
  void printStepPage(platform::http::Answer& w, const platform::http::Request& r, const domain::test::CaseVersion& v,
                     int k, int current, int total, domain::duration::Duration needed) const;
  // The summary of the posted protocol, one row per step of the version.
  void printSummaryPage(platform::http::Answer& w, const platform::http::Request& r,
                        const domain::test::CaseVersion& v, int current, int total,
                        domain::duration::Duration needed) const;
};

// The protocol a start page hands to its script: the version's identifier,
// the tester's display name and one empty result per precondition.
template <class Protocol, class Version>
Protocol preparedProtocol(const ContextEntities& e, const Version& v) {
  Protocol p;
  p.TestVersion = v.ID();
  if (e.User) p.UserName = e.User->DisplayName;
  for (const auto& pre : v.Preconditions) p.PreconditionResults.push_back({pre, ""});
  return p;
}
domain::test::CaseExecutionProtocol prepareCaseProtocol(const ContextEntities& e, const domain::test::CaseVersion& v);

// Prints the execution page of that file with the page's context, as a full
// page or as a fragment.
void printExecutionPage(const Page& page, platform::http::Answer& w, const platform::http::Request& r,
                        std::string_view pageFile);

// current of total as a whole percent, truncated.
int progressPercent(int current, int total);

// "ProgressBarCurrent", "ProgressBarTotal" and "ProgressBarPercent".
void withProgress(web::context::Context& ctx, int current, int total);
// "hours", "minutes" and "seconds" of the time needed so far.
void withNeededTime(web::context::Context& ctx, domain::duration::Duration needed);

}  // namespace vrn::web::handler::execution
