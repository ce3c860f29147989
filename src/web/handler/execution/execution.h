#pragma once
// Running a test case step by step in the browser: a start page, one page per
// step, a summary page, and a final post that stores the run as a numbered
// protocol and closes the tester's tasks for the case.
//
// The server keeps nothing between these requests. The protocol under way,
// the time needed so far and the position in the run come back with every
// post as form fields:
//   caseProtocol           the protocol under way as JSON
//   seqProtocol            the sequence protocol under way, empty outside a sequence run
//   duration               the time needed so far, {"hours", "minutes", "seconds"}
//   step                   0 on the start page, k on the page of step k, n+1 on the summary
//   case                   the case's position inside a sequence run
//   version                the case version; absent means the newest
//   isInSequenceExecution  "true" inside a sequence run
//   runID                  the run's name, made by its start page for the
//                          signed-in user and the run's test (run_ids.h): a
//                          save sent again for a run that is stored already (a
//                          double click, a retry) stores nothing and is
//                          answered as the first save was; absent, every save
//                          is stored
//   caseRow, sequenceRow   the row ids of the run's case and sequence: the
//                          run's routes find their test by them, so that a run
//                          is saved to the test it began on, renamed or not.
//                          A post whose address or protocol names the test by
//                          another name than its row's is refused, unless its
//                          run id vouches for that name as the one the run
//                          began under
//
// The post of a lone run and the post of a case inside a sequence run are one
// handler: the sequence route builds it per request with a SequenceRun, which
// takes the stored case protocol over instead of the redirect to the case.
//
// A sequence run walks through the cases of one sequence version with the
// same pages, "case" naming the case's position (from 1). Its sequence
// protocol travels in "seqProtocol" and lists the case protocols stored so
// far; every post checks that list against the stores before anything is
// shown or stored, and a PUT stores the sequence protocol at the end.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/project_files.h"
#include "ports/protocols.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::execution {

// The stores of the runs (ports/protocols.h).
using ports::CaseProtocolAdder;
using ports::RunCaseProtocols;
using ports::SequenceProtocolAdder;
// Counts the work units of a run: one per page and one for the save. Belongs
// to one request.
class ProgressMeter {
 public:
  virtual ~ProgressMeter() = default;
  virtual void Add(int n) = 0;
  virtual int Get() const = 0;
  // Sets both values from the request; throws the request's answer when it
  // carries no case or no valid version.
  virtual void Init(const platform::http::Request& r) = 0;
  virtual int Max() const = 0;
};

// The meter of a lone case run: the start page is 1 of n+3, the page of step
// k is k+1, the summary n+2, and the save the last unit.
class CaseProgress : public ProgressMeter {
 public:
  void Add(int n) override { cur_ += n; }
  int Get() const override { return cur_; }
  void Init(const platform::http::Request& r) override;
  int Max() const override { return max_; }

 protected:
  int cur_ = 0;
  int max_ = 0;
};

// The names under which the save of a run may name its test: the test's
// current name, and the name it had when the run began, which the run id
// vouches for (a run of a test renamed meanwhile).
struct RunNames {
  std::string runID;                 // the posted run id, made for the user and the test; "" when none was posted
  std::string current;               // the test's name now
  std::optional<std::string> began;  // the name the run began under, when it is vouched for

  bool Has(std::string_view name) const { return name == current || (began && name == *began); }
};

// What a sequence run hands to the post of one of its cases. Inside a
// sequence run a case runs in its newest version, and its save never
// redirects: the run goes on with the next case or the sequence summary.
struct SequenceRun {
  std::shared_ptr<ProgressMeter> Progress;
  int Position = 0;  // the case's place in the sequence version, from 1
  // The names under which the posted case protocol p may name the case at
  // Position (as runNames, form.h); throws the answer that refuses a post
  // that contradicts itself.
  std::function<RunNames(const domain::test::CaseExecutionProtocol& p)> CaseNames;
  // Called before the case protocol p is stored, with the sequence protocol
  // under way as posted; throws the answer that refuses either of them, and
  // returns the run's id, made for the user and the sequence.
  std::function<std::string(const domain::test::SequenceExecutionProtocol& seq,
                            const domain::test::CaseExecutionProtocol& p)>
      Accept;
  // Answers the request once p is stored; seq lists it already.
  std::function<void(platform::http::Answer&, platform::http::Request&, domain::test::SequenceExecutionProtocol& seq,
                     const domain::test::CaseExecutionProtocol& p)>
      Continue;
};

// The stores of the post.
struct PostStores {
  std::shared_ptr<const CaseProtocolAdder> Protocols;
  std::shared_ptr<const TaskListAdder> TaskAdder;
  std::shared_ptr<const TaskListGetter> TaskGetter;
};

// GET P/testcases/:testcase/execute: the start page (Execute).
platform::http::Handler CaseStartPageGet();

// POST P/testcases/:testcase/execute (a signed-in user with Execute): the
// page of the next step, the summary, or the save, by the posted step.
// Without a sequence run a posted isInSequenceExecution is not believed: the
// run is a lone one, and its save answers 303 to the case's page as a
// fragment, with the stored protocol's number as the value "saved"
// (P/testcases/:testcase/?fragment=true&saved=7).
platform::http::Handler CaseExecutionPost(PostStores stores, std::optional<SequenceRun> sequence = std::nullopt);

// GET P/testsequences/:testsequence/execute: the start page of a sequence
// run (Execute); "version" selects the sequence version.
platform::http::Handler SequenceStartPageGet();

// POST P/testsequences/:testsequence/execute (a signed-in user with
// Execute): the walk over the cases of the sequence version that "version"
// selects, by the posted "case" and "step". A case's pages and its save are
// those of CaseExecutionPost; after each stored case the sequence protocol
// under way lists it, and the next case's start page or the sequence
// summary follows. "case" 0 with "step" 1, or one past the last case, goes
// to the sequence's page.
platform::http::Handler SequenceExecutionPost(PostStores stores, std::shared_ptr<const RunCaseProtocols> runs);

// The stores of the sequence protocol's save.
struct SequencePutStores {
  std::shared_ptr<const SequenceProtocolAdder> Protocols;
  std::shared_ptr<const domain::test::CaseProtocolGetter> Results;  // rolls the result up
  std::shared_ptr<const RunCaseProtocols> Runs;
  std::shared_ptr<const TaskListAdder> TaskAdder;
  std::shared_ptr<const TaskListGetter> TaskGetter;
};

// PUT P/testsequences/:testsequence/execute (a signed-in user with
// Execute): stores the posted "seqProtocol" of the posted "version" with
// its case protocols, one per case of the version, and their rolled-up
// result, then closes the tester's tasks for the sequence; 200 with an
// empty body and the stored protocol's number in the header
// "savedProtocol". A protocol that lists no case run is stored Not assessed
// and closes no task.
platform::http::Handler SequenceExecutionPut(SequencePutStores stores);

// The files that testers add to their runs (ports/project_files.h).
using ports::UploadWriter;

// POST P/testcases/:testcase/execute/upload (a signed-in user with Execute):
// stores "uploadSrc" (a base64 data URL) as a file of the project's uploads
// named after "uploadName" and answers its address as a JSON string, each
// segment of the path percent-encoded ("a #1.png" as "a%20%231.png").
platform::http::Handler Upload(std::shared_ptr<const UploadWriter> uploads);

// The posted sequence protocol under way; none when "seqProtocol" is empty.
// Throws a 400 when it is there and does not read.
std::optional<domain::test::SequenceExecutionProtocol> GetCurrentSequenceProtocol(const platform::http::Request& r);

}  // namespace vrn::web::handler::execution
