#pragma once
// The sequence's own pages of a sequence run: its start page and its
// summary. The pages of its cases are those of caseExecutionPrinter. Holds
// no state: one printer serves every request of a handler.

#include <vector>

#include "domain/duration/duration.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::web::handler::execution {

class sequenceExecutionPrinter {
 public:
  // The start page of a run of the version, the first unit of total; the
  // version's SequenceInfo is brought up to date on the way.
  void printStartPage(platform::http::Answer& w, const platform::http::Request& r,
                      domain::test::SequenceVersion& v) const;
  // The summary of the run seq, one row per case of the version from the
  // case protocol listed at its position (caseRuns, as read from the stores),
  // with the time needed so far; the page carries seq on to its save.
  void printSummaryPage(platform::http::Answer& w, const platform::http::Request& r,
                        const domain::test::SequenceVersion& v, const domain::test::SequenceExecutionProtocol& seq,
                        const std::vector<domain::test::CaseExecutionProtocol>& caseRuns,
                        domain::duration::Duration needed) const;
};

}  // namespace vrn::web::handler::execution
