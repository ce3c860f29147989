/*
 * Tests the result names, the roll-up of case results into a sequence result, the recording of
 * steps, equality, the JSON form and the binding of a posted protocol to its run. An in-memory
 * store stands in for the getter that UpdateResult reads from. The roll-up is checked along both
 * of its paths, adding protocols one by one and recomputing from the store, which have to agree.
 * Helpers build ids and small case protocols, so each test sets only the fields it is about.
 */
#include "domain/test/error.h"
#include "domain/test/protocol.h"
#include "platform/jsonform/jsonform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vrn::domain::test {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

const id::ProjectID kProject(id::ActorID("owner"), "Project");

id::TestVersionID versionOf(const std::string& test, int nr, bool isCase = true) {
  return id::TestVersionID(id::TestID(kProject, test, isCase), nr);
}

// Stored protocols by id.
class FakeStore : public CaseProtocolGetter {
 public:
  // Throws for an unknown id rather than returning a default protocol, which would pass as a run
  // with the result NotAssessed.
  CaseExecutionProtocol GetCaseExecutionProtocol(const id::ProtocolID& id) const override {
    const auto p = protocols.find(id);
    if (p == protocols.end()) throw std::runtime_error("no such protocol");
    return p->second;
  }

  std::map<id::ProtocolID, CaseExecutionProtocol> protocols;
};

// All of these belong to version 1 of the same test, so nr alone keeps their ids apart.
CaseExecutionProtocol caseProtocol(int nr, Result r) {
  CaseExecutionProtocol p;
  p.TestVersion = versionOf("Case", 1);
  p.ProtocolNr = nr;
  p.Result = r;
  return p;
}

TEST(Result, Texts) {
  struct Case { Result r; std::string stored, shown; };
  for (const auto& [r, stored, shown] : std::vector<Case>{
           {NotAssessed, "NotAssessed", "Not assessed"},
           {Pass, "Pass", "Pass"},
           {PartiallySuccessful, "PartiallySuccessful", "Partially successful"},
           {Fail, "Fail", "Fail"},
           {NotApplicable, "NotApplicable", "Not applicable"},
           {static_cast<Result>(7), "7", "7"},
       }) {
    EXPECT_EQ(String(r), stored);
    EXPECT_EQ(PrettyString(r), shown);
    // The names cover 0 to 4. The enum has int as its fixed underlying type, so 7 is a valid value
    // without a name: two functions give its digits, PrettyName an empty text.
    if (Integer(r) <= 4) {
      EXPECT_EQ(GetResultFromString(stored), r);
      EXPECT_EQ(PrettyName(r), shown);
    } else {
      EXPECT_EQ(PrettyName(r), "");
    }
  }
  // Only the exact stored name is read. "7" is what String gives for the unnamed value, yet it
  // does not read back, and neither does the shown form "Not assessed".
  for (const char* bad : {"pass", "Not assessed", "", " Pass", "7"}) {
    EXPECT_THROW((void)GetResultFromString(bad), Error) << bad;
  }
}

// The rows pin the less obvious cases: a single NotApplicable stays as it is, two become
// PartiallySuccessful, and a Fail wins in any position.
TEST(RollUp, SequenceResultFollowsItsCaseProtocols) {
  struct Row { std::vector<Result> results; Result want; };
  for (const auto& [results, want] : std::vector<Row>{
           {{}, NotAssessed},
           {{Pass}, Pass},
           {{Fail}, Fail},
           {{NotApplicable}, NotApplicable},
           {{PartiallySuccessful}, PartiallySuccessful},
           {{NotApplicable, NotApplicable}, PartiallySuccessful},
           {{Pass, Pass, Fail}, Fail},
           {{Fail, Pass, Pass}, Fail},
           {{NotApplicable, Fail}, Fail},
           {{Pass, Pass, Pass}, Pass},
           {{Pass, NotAssessed}, PartiallySuccessful},
           {{NotAssessed, NotAssessed}, NotAssessed},
           {{Pass, NotApplicable}, PartiallySuccessful},
           {{NotAssessed, Pass}, PartiallySuccessful},
       }) {
    SCOPED_TRACE(testing::PrintToString(results));
    FakeStore store;
    SequenceExecutionProtocol added;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const CaseExecutionProtocol p = caseProtocol(static_cast<int>(i) + 1, results[i]);
      // Stored under its own id, the key under which UpdateResult looks it up later.
      store.protocols[p.ID()] = p;
      added.AddCaseExecutionProtocol(p);
    }
    EXPECT_EQ(added.Result, want);
    EXPECT_EQ(added.CaseExecutionProtocols.size(), results.size());

    SequenceExecutionProtocol fetched = added;
    // Starts from a wrong Fail on purpose. Since Fail wins every combination, the result could not
    // come out right if UpdateResult folded into the old value. The row without results checks the
    // reset to NotAssessed.
    fetched.Result = Fail;
    fetched.UpdateResult(store);
    EXPECT_EQ(fetched.Result, want);
  }
}

TEST(RollUp, GetterFailurePassesAndKeepsWhatWasFolded) {
  FakeStore store;
  SequenceExecutionProtocol s;
  const CaseExecutionProtocol fail = caseProtocol(1, Fail);
  store.protocols[fail.ID()] = fail;
  s.AddCaseExecutionProtocol(fail);
  s.AddCaseExecutionProtocol(caseProtocol(2, Pass));  // never stored
  // A value that the fold must overwrite: the first fetch sets Fail, the second throws, and Fail
  // remains. The result is thus neither restored nor cleared when a fetch fails.
  s.Result = Pass;
  EXPECT_THROW(s.UpdateResult(store), std::runtime_error);
  EXPECT_EQ(s.Result, Fail);
}

TEST(CaseProtocol, StepsAndNeededTime) {
  CaseExecutionProtocol p;
  EXPECT_TRUE(p.IsFinished());
  // The new steps are default ones with Visited false, so the protocol is no longer finished.
  p.StepProtocols.resize(2);
  EXPECT_FALSE(p.IsFinished());
  p.SaveStep(2, "saw it", Pass, "fine", duration::Second);
  EXPECT_EQ(p.StepProtocols[1], (StepExecutionProtocol{duration::Second, "saw it", Pass, "fine", true}));
  EXPECT_FALSE(p.IsFinished());

  const auto before = p.StepProtocols;
  // With two steps, 0 and 3 are the nearest numbers outside the range. Comparing all steps
  // afterwards shows that nothing was written before the throw.
  for (int bad : {0, 3, -1}) {
    EXPECT_THROW(p.SaveStep(bad, "x", Fail, "x", duration::Hour), Error) << bad;
    EXPECT_EQ(p.StepProtocols, before);
  }
  // An empty text and a Fail still mark the step as visited, which is all that IsFinished asks
  // for.
  p.SaveStep(1, "", Fail, "", duration::NewDuration(0, 0, 2));
  EXPECT_TRUE(p.IsFinished());

  p.Finish(Pass, "first", duration::NewDuration(0, 0, 10));
  p.Finish(Fail, "second", duration::NewDuration(0, 0, 5));
  EXPECT_EQ(p.OtherNeededTime, duration::NewDuration(0, 0, 15));
  EXPECT_EQ(p.Result, Fail);
  EXPECT_EQ(p.Comment, "second");
  // 10 s and 5 s from the two Finish calls, 2 s from step 1 and 1 s from step 2.
  EXPECT_EQ(p.GetNeededTime(), duration::NewDuration(0, 0, 18));
}

TEST(CaseProtocol, EqualsComparesTheZoneToo) {
  CaseExecutionProtocol a = caseProtocol(1, Pass);
  a.ExecutionDate = Time::FromCivil(2024, 1, 1, 12, 0, 0);
  a.StepProtocols = {{duration::Second, "o", Pass, "", true}};
  CaseExecutionProtocol b = a;
  EXPECT_TRUE(a.Equals(b));
  // Moves the date to an offset of one hour, so that 12:00 reads as 13:00+01:00.
  b.ExecutionDate = a.ExecutionDate.In(3600);
  EXPECT_FALSE(a.Equals(b));
  // Undoes the change of zone, so that the step comment is the only difference left.
  b = a;
  b.StepProtocols[0].Comment = "x";
  EXPECT_FALSE(a.Equals(b));
}

TEST(ProtocolJSON, WrittenAndReadBack) {
  CaseExecutionProtocol p = caseProtocol(3, PartiallySuccessful);
  p.SUTVersion = "1.0";
  p.SUTVariant = "A";
  // The last argument is the offset in seconds: 3600 is written as +01:00 below.
  p.ExecutionDate = Time::FromCivil(2024, 2, 3, 4, 5, 6, 0, 3600);
  p.UserName = "Bob";
  p.PreconditionResults = {{{1, 2, "db"}, "ok"}};
  p.StepProtocols = {{duration::NewDuration(0, 1, 0), "<b>", Fail, "c", true}};
  p.OtherNeededTime = duration::Second;
  const std::string text = jsonform::Write(p);
  // The exact text pins the order of the keys, results as numbers (Fail is 3), durations in
  // nanoseconds (one minute is 60000000000) and the escaping of angle brackets.
  EXPECT_EQ(text,
            R"({"TestVersion":{"Owner":"owner","Project":"Project","Test":"Case","TestVersion":"1","isCase":"true"},)"
            R"("ProtocolNr":3,"SUTVersion":"1.0","SUTVariant":"A","ExecutionDate":"2024-02-03T04:05:06+01:00",)"
            R"("UserName":"Bob","IsAnonymous":false,"PreconditionResults":[{"Precondition":{"Id":1,"TestVersion":2,"Content":"db"},"Result":"ok"}],)"
            R"("StepProtocols":[{"NeededTime":{"Duration":60000000000},"ObservedBehavior":"\u003cb\u003e","Result":3,"Comment":"c","Visited":true}],)"
            R"("Result":2,"Comment":"","OtherNeededTime":{"Duration":1000000000}})");
  // Equals compares the offset as well, so this also shows that +01:00 survives the round trip.
  EXPECT_TRUE(jsonform::Read<CaseExecutionProtocol>(text).Equals(p));

  SequenceExecutionProtocol s;
  // The false makes this the id of a sequence instead of a case.
  s.TestVersion = versionOf("Seq", 2, false);
  s.ProtocolNr = 1;
  s.ExecutionDate = p.ExecutionDate;
  s.AddCaseExecutionProtocol(p);
  const std::string seqText = jsonform::Write(s);
  // The sequence lists its case runs by id alone; their results and steps are not in its JSON.
  EXPECT_NE(seqText.find(R"("CaseExecutionProtocols":[{"Owner":"owner","Project":"Project","Protocol":"3","Test":"Case","TestVersion":"1","isCase":"true"}])"),
            std::string::npos);
  EXPECT_TRUE(jsonform::Read<SequenceExecutionProtocol>(seqText).Equals(s));
}

TEST(BindToRun, StoresUnderTheRouteTheUserAndTheClockUnnumbered) {
  // Every field that BindToRun sets starts with a value unlike the expected one, so a field left
  // untouched makes a check fail.
  CaseExecutionProtocol posted = caseProtocol(99, Pass);
  posted.TestVersion = id::TestVersionID(id::TestID(id::ProjectID(id::ActorID("other"), "P"), "X", true), 7);
  posted.UserName = "Mallory";
  posted.ExecutionDate = Time::FromCivil(1999, 1, 1, 0, 0, 0);
  posted.Comment = "kept";

  // Read before and again after the call, the clock gives bounds for the execution date without
  // needing a fixed time.
  const Time before = Time::Now();
  posted.BindToRun(versionOf("Bound", 2), "Bob");
  EXPECT_EQ(posted.TestVersion, versionOf("Bound", 2));
  EXPECT_EQ(posted.ProtocolNr, 0);  // the store numbers it
  EXPECT_EQ(posted.UserName, "Bob");
  EXPECT_GE(posted.ExecutionDate, before);
  EXPECT_LE(posted.ExecutionDate, Time::Now());
  EXPECT_EQ(posted.Comment, "kept");

  SequenceExecutionProtocol seq;
  seq.UserName = "Mallory";
  seq.ProtocolNr = 4;
  seq.BindToRun(versionOf("BoundSeq", 1, false), "Bob");
  // ID() is built from version and number, so this one comparison covers both.
  EXPECT_EQ(seq.ID(), id::ProtocolID(versionOf("BoundSeq", 1, false), 0));
  EXPECT_EQ(seq.UserName, "Bob");
}

}  // namespace
}  // namespace vrn::domain::test
