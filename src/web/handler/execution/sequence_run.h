#pragma once
// The parts of a sequence run that its pages and its save share: the work
// units of the progress bar, the protocol a run starts from, and the checks
// of the sequence protocol that comes back with every post.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "web/handler/entities.h"
#include "web/handler/execution/execution.h"

namespace vrn::web::handler::execution {

// Work units of a sequence version of n cases whose newest versions have S
// steps together: one for the sequence's start page, two and one per step
// for each case (start page, steps, summary), one for the sequence summary
// and one for its save: S + 2n + 3.
int totalWorkSteps(const domain::test::SequenceVersion& v);
// The units before the case at position c (from 1): 0 for c <= 0, else the
// sequence's start page and the units of the c-1 cases in front of it.
int totalWorkStepsUpTo(const domain::test::SequenceVersion& v, int c);

// The meter of a sequence run: the case at position c counts on from the
// units before it, so that a page of a case run shows its place in the
// whole sequence.
class SequenceProgress : public CaseProgress {
 public:
  // cur is the posted step + the units before the posted case + 2, max the
  // total; throws the entities' error without a sequence and the 400 of an
  // invalid "version".
  void Init(const platform::http::Request& r) override;
};

// The protocol a sequence run's start page hands to its script: the
// version's identifier, the tester's display name and one empty result per
// precondition.
domain::test::SequenceExecutionProtocol prepareSequenceProtocol(const ContextEntities& e,
                                                                const domain::test::SequenceVersion& v);

// Refuses a sequence protocol that is not of the sequence s, by one of its
// names (403), of one of its versions (the 400 of an invalid sequence
// version) and of v, the version executed (400), that records a result for
// a precondition v does not have (403), or that names a SUT version or
// variant that v's cases do not all list (400); and a post whose run id was
// made for another user or test, or whose address names another sequence
// than its row (400). Returns the posted run id ("" when none was posted).
std::string acceptSequenceProtocol(const platform::http::Request& r, const ContextEntities& e,
                                   const domain::test::SequenceExecutionProtocol& seq,
                                   const domain::test::Sequence& s, const domain::test::SequenceVersion& v);

// The names under which the save of the case at position (from 1) of a run
// of v may name it: its current name, and the name posted when the page
// posts the case's row and no case of v bears that name now (the case's
// name before a rename during its run); a posted row of another case than
// the one at the position is refused (400).
RunNames caseNamesInSequenceRun(const platform::http::Request& r, const domain::test::SequenceVersion& v,
                                int position, std::string_view posted);

// The 409 of a sequence run whose case runs another sequence protocol holds
// already: another request (a second tab, a save sent twice) saved the run
// meanwhile.
[[noreturn]] void refuseRunSavedMeanwhile(const platform::http::Request& r, const std::string& what,
                                          std::source_location at = std::source_location::current());

// The case protocols that seq lists, read from the stores in list order,
// once each is known to be a protocol of this run: one of the route's
// project (else 403), of the case at its position in v (named by the case's
// current name, or by one that no case of v bears now: the name it had
// when its run was stored, before a rename during the run), stored and recorded
// by the signed-in tester with the SUT version, variant and anonymity of
// seq, and listed once (else 400), and tied to no sequence protocol yet
// (else the 409 above). The list must hold exactly `count` protocols (else
// 400).
std::vector<domain::test::CaseExecutionProtocol> listedCaseProtocols(
    const platform::http::Request& r, const ContextEntities& e, const domain::test::SequenceExecutionProtocol& seq,
    const domain::test::SequenceVersion& v, std::size_t count, const RunCaseProtocols& runs);

// The row ids of the first count cases of v, in their order: the cases of
// the case runs that a sequence protocol of v lists.
std::vector<int64_t> caseRowsOf(const domain::test::SequenceVersion& v, std::size_t count);

// The ids of the protocols, in their order.
std::vector<domain::id::ProtocolID> idsOf(const std::vector<domain::test::CaseExecutionProtocol>& protocols);

// Refuses (400) a case protocol about to be stored in seq's run that was not
// recorded with seq's SUT version, variant and anonymity.
void acceptRunCaseProtocol(const platform::http::Request& r, const domain::test::SequenceExecutionProtocol& seq,
                           const domain::test::CaseExecutionProtocol& p);

}  // namespace vrn::web::handler::execution
