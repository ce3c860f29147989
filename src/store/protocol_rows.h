#pragma once
// The rows of execution protocols. A protocol refers to its test and
// project by row id and to the executed version by its number; results are
// stored by name and durations as nanoseconds. A case protocol made during a
// sequence run points at that run's sequence protocol (test_sequence), else
// holds 0.

#include <cstdint>
#include <string>

#include "platform/mapper/table.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

struct caseProtocolRow {
  int64_t ID = 0;
  int ProtocolNr = 0;
  int64_t TestCase = 0;  // a test_cases row
  int TestVersion = 0;   // the executed version's number
  int64_t TestSequence = 0;
  int64_t ProjectRowID = 0;
  std::string Tester;
  bool IsAnonymous = false;
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  std::string Result;
  std::string Comment;
  int64_t OtherNeededTime = 0;
  // The save of a run that stored it, unique per case; empty when the save
  // named none.
  std::string RunID;
};

struct stepProtocolRow {
  int64_t ID = 0;
  int64_t TestCase = 0;  // the case protocol's row, not the case's
  int CaseProtocol = 0;  // that protocol's number
  int64_t NeededTime = 0;
  std::string ObservedBehavior;
  std::string Result;
  std::string Comment;
  int Visited = 0;  // any value but 0 reads as visited
};

struct sequenceProtocolRow {
  int64_t ID = 0;
  int ProtocolNr = 0;
  int64_t TestSequence = 0;  // a test_sequences row
  int TestVersion = 0;
  int64_t ProjectRowID = 0;
  std::string Result;
  std::string Tester;
  bool IsAnonymous = false;
  std::string SUTVersion;
  std::string SUTVariant;
  platform::timeutil::Time ExecutionDate;
  int64_t OtherNeededTime = 0;
  // How many case protocols the run tied to it: a read that finds fewer
  // ties knows the protocol is no longer whole.
  int CaseProtocolCount = 0;
  std::string RunID;  // as for case protocols, unique per sequence
};

struct preconditionResultRow {
  int64_t ID = 0;
  int64_t ProtocolID = 0;
  int64_t PreconditionID = 0;  // a precondition of the executed version
  std::string PreconditionResult;
};

const platform::mapper::Table<caseProtocolRow>& caseProtocolsTable();
const platform::mapper::Table<stepProtocolRow>& stepProtocolsTable();
const platform::mapper::Table<sequenceProtocolRow>& sequenceProtocolsTable();
const platform::mapper::Table<preconditionResultRow>& casePreconditionResultsTable();
const platform::mapper::Table<preconditionResultRow>& sequencePreconditionResultsTable();

}  // namespace vrn::store
