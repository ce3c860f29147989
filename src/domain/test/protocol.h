#pragma once
// Execution protocols: the record of one run of a test case or sequence, and
// the roll-up of a sequence run's result from the results of its case runs.

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/result.h"
#include "domain/test/test.h"
#include "platform/timeutil/time.h"

#include <string>
#include <vector>

namespace vrn::domain::test {

struct StepExecutionProtocol {
  duration::Duration NeededTime;
  std::string ObservedBehavior;
  test::Result Result = NotAssessed;
  std::string Comment;
  bool Visited = false;  // the step has been worked through
  bool operator==(const StepExecutionProtocol&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("NeededTime", s.NeededTime);
    v("ObservedBehavior", s.ObservedBehavior);
    v("Result", s.Result);
    v("Comment", s.Comment);
    v("Visited", s.Visited);
  }
};

// What the tester noted on one precondition: free text, not a Result.
struct PreconditionResult {
  test::Precondition Precondition;
  std::string Result;
  bool operator==(const PreconditionResult&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Precondition", s.Precondition);
    v("Result", s.Result);
  }
};

struct CaseExecutionProtocol {
  id::TestVersionID TestVersion;
  int ProtocolNr = 0;
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  std::string UserName;  // the tester's display name
  bool IsAnonymous = false;
  std::vector<PreconditionResult> PreconditionResults;
  std::vector<StepExecutionProtocol> StepProtocols;  // one per step, in step order
  test::Result Result = NotAssessed;
  std::string Comment;
  duration::Duration OtherNeededTime;  // outside the steps

  id::ProtocolID ID() const { return id::ProtocolID(TestVersion, ProtocolNr); }
  duration::Duration GetNeededTime() const;
  // Equal in every field, the execution date in the same zone too.
  bool Equals(const CaseExecutionProtocol& other) const;
  bool operator==(const CaseExecutionProtocol& other) const { return Equals(other); }
  bool IsFinished() const;  // every step visited (also when there are none)
  // Records step stepNr (from 1) as visited. A number outside the step
  // protocols throws test::Error and changes nothing.
  void SaveStep(int stepNr, std::string observedBehavior, test::Result result, std::string comment,
                duration::Duration neededTime);
  void Finish(test::Result result, std::string comment, duration::Duration neededTime);

  // A protocol comes back from the browser before it is stored. This makes
  // it the run the server knows of, whatever the posted fields said: the test
  // version of the route, the signed-in user's display name and the server's
  // clock. Its number is cleared: the store numbers a run as it stores it.
  void BindToRun(const id::TestVersionID& routeVersion, const std::string& userName);

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("TestVersion", s.TestVersion);
    v("ProtocolNr", s.ProtocolNr);
    v("SUTVersion", s.SUTVersion);
    v("SUTVariant", s.SUTVariant);
    v("ExecutionDate", s.ExecutionDate);
    v("UserName", s.UserName);
    v("IsAnonymous", s.IsAnonymous);
    v("PreconditionResults", s.PreconditionResults);
    v("StepProtocols", s.StepProtocols);
    v("Result", s.Result);
    v("Comment", s.Comment);
    v("OtherNeededTime", s.OtherNeededTime);
  }
};

// Fetches a stored case protocol; throws when it cannot.
class CaseProtocolGetter {
 public:
  virtual ~CaseProtocolGetter() = default;
  virtual CaseExecutionProtocol GetCaseExecutionProtocol(const id::ProtocolID& id) const = 0;
};

struct SequenceExecutionProtocol {
  id::TestVersionID TestVersion;
  int ProtocolNr = 0;
  test::Result Result = NotAssessed;  // rolled up from the case protocols
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  std::string UserName;
  bool IsAnonymous = false;
  std::vector<PreconditionResult> PreconditionResults;
  std::vector<id::ProtocolID> CaseExecutionProtocols;  // in the order they were added
  duration::Duration OtherNeededTime;

  id::ProtocolID ID() const { return id::ProtocolID(TestVersion, ProtocolNr); }
  bool Equals(const SequenceExecutionProtocol& other) const;
  bool operator==(const SequenceExecutionProtocol& other) const { return Equals(other); }
  // Appends p's id and folds p's result into Result.
  void AddCaseExecutionProtocol(const CaseExecutionProtocol& p);
  // Recomputes Result from the listed case protocols, fetched in order; a
  // getter failure passes unchanged.
  void UpdateResult(const CaseProtocolGetter& getter);
  // As CaseExecutionProtocol::BindToRun.
  void BindToRun(const id::TestVersionID& routeVersion, const std::string& userName);

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("TestVersion", s.TestVersion);
    v("ProtocolNr", s.ProtocolNr);
    v("Result", s.Result);
    v("SUTVersion", s.SUTVersion);
    v("SUTVariant", s.SUTVariant);
    v("ExecutionDate", s.ExecutionDate);
    v("UserName", s.UserName);
    v("IsAnonymous", s.IsAnonymous);
    v("PreconditionResults", s.PreconditionResults);
    v("CaseExecutionProtocols", s.CaseExecutionProtocols);
    v("OtherNeededTime", s.OtherNeededTime);
  }

 private:
  void updateResultNewCaseProtocol(const CaseExecutionProtocol& p);
};

}  // namespace vrn::domain::test
