#pragma once
// What the web may ask of the protocol store (store::ProtocolsSQL meets
// every interface here). Protocols are passed and returned by value.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "ports/batches.h"

namespace vrn::ports {

class CaseProtocolLister {
 public:
  virtual ~CaseProtocolLister() = default;
  // One protocol by test version and number; NotFound when the test or
  // its protocol of that number is not stored.
  virtual domain::test::CaseExecutionProtocol GetCaseExecutionProtocol(const domain::id::ProtocolID& id) const = 0;
  // Every protocol of the case, of all its versions.
  virtual std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocols(
      const domain::id::TestID& test) const = 0;
  // Every protocol of the project's cases.
  virtual std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const = 0;
};

class SequenceProtocolLister {
 public:
  virtual ~SequenceProtocolLister() = default;
  virtual domain::test::SequenceExecutionProtocol GetSequenceExecutionProtocol(
      const domain::id::ProtocolID& id) const = 0;
  virtual std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocols(
      const domain::id::TestID& test) const = 0;
  virtual std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const = 0;
};

// The protocols of the test of a request's path, for its loader. A
// protocol's number is unique among its test's protocols, of all the test's
// versions: the one protocol of that number is read, never the test's whole
// history.
class CaseProtocolStore {
 public:
  virtual ~CaseProtocolStore() = default;
  // nullopt when the case, or its protocol of that number, is not stored.
  virtual std::optional<domain::test::CaseExecutionProtocol> FindCaseExecutionProtocol(
      const domain::id::TestID& test, int protocolNr) const = 0;
};

class SequenceProtocolStore {
 public:
  virtual ~SequenceProtocolStore() = default;
  virtual std::optional<domain::test::SequenceExecutionProtocol> FindSequenceExecutionProtocol(
      const domain::id::TestID& test, int protocolNr) const = 0;
};

// Every protocol of a case, or of all cases of a project, of all versions,
// newest first: the later execution time first, then the higher number,
// then the one stored last; read in batches (see Batches), each of the
// protocols in that order after the last one handed out, among those stored
// when the read began. Protocols are only ever added, or removed with their
// test, so the list is the list of the moment it began but for the
// protocols of tests removed meanwhile; a test or project renamed meanwhile
// is named anew from the next batch on. A test or project that is not
// stored has none.
class CaseProtocolBatches {
 public:
  virtual ~CaseProtocolBatches() = default;
  virtual std::unique_ptr<Batches<domain::test::CaseExecutionProtocol>> CaseExecutionProtocolBatches(
      const domain::id::TestID& test) const = 0;
  virtual std::unique_ptr<Batches<domain::test::CaseExecutionProtocol>> CaseExecutionProtocolBatchesForProject(
      const domain::id::ProjectID& project) const = 0;
};

// The same for the protocols of sequences, the whole ones (those that still
// have every case protocol of their run).
class SequenceProtocolBatches {
 public:
  virtual ~SequenceProtocolBatches() = default;
  virtual std::unique_ptr<Batches<domain::test::SequenceExecutionProtocol>> SequenceExecutionProtocolBatches(
      const domain::id::TestID& test) const = 0;
  virtual std::unique_ptr<Batches<domain::test::SequenceExecutionProtocol>> SequenceExecutionProtocolBatchesForProject(
      const domain::id::ProjectID& project) const = 0;
};

// The saves of runs find their test by the row id of the test the run was
// made for, inside their own transaction: a run is stored on the test it
// was run on whatever the test was renamed to meanwhile, and a test that
// is gone (deleted meanwhile) is the NotFound failure.
class CaseProtocolAdder {
 public:
  virtual ~CaseProtocolAdder() = default;
  // Stores the protocol, its step protocols and precondition results at
  // once as the next protocol of the case of row caseRow, and writes its
  // number and the case's current name into p. runID names the save of
  // one run ("": none said): a save of a run whose protocol the case holds
  // already stores nothing, and p becomes that protocol as stored. Whether
  // p was stored now.
  virtual bool AddCaseRun(domain::test::CaseExecutionProtocol& p, int64_t caseRow, std::string_view runID) const = 0;
};

class SequenceProtocolAdder {
 public:
  virtual ~SequenceProtocolAdder() = default;
  // As AddCaseRun, for the sequence of row sequenceRow, and ties the case
  // protocols p lists to it, at once: caseRows[i] is the row of the case
  // whose protocol p.CaseExecutionProtocols[i] is, which is found by that
  // row, its version number and its number. A failure of the kind Tied
  // when another sequence protocol holds one of them, and then nothing is
  // stored.
  virtual bool AddSequenceRun(domain::test::SequenceExecutionProtocol& p, int64_t sequenceRow,
                              const std::vector<int64_t>& caseRows, std::string_view runID) const = 0;
  // The number of the protocol that the run stored for the sequence of
  // that row, if any.
  virtual std::optional<int> SequenceRunNr(int64_t sequenceRow, std::string_view runID) const = 0;
};

// The case runs of a sequence run, one by one, as its protocol page reads them.
class CaseProtocolFinder {
 public:
  virtual ~CaseProtocolFinder() = default;
  // nullopt when the run is no longer stored.
  virtual std::optional<domain::test::CaseExecutionProtocol> FindCaseProtocol(
      const domain::id::ProtocolID& id) const = 0;
};

// The stored case protocols that a sequence run under way lists, each
// found by the row of its case, its version number and its number, so
// that a rename of the case does not lose it.
class RunCaseProtocols {
 public:
  virtual ~RunCaseProtocols() = default;
  // nullopt when no such case protocol is stored. It names its case by
  // the case's current name.
  virtual std::optional<domain::test::CaseExecutionProtocol> FindCaseRun(int64_t caseRow, int versionNr,
                                                                         int protocolNr) const = 0;
  // Whether that stored case protocol is tied to a stored sequence
  // protocol; one that is not stored is the NotFound failure.
  virtual bool CaseRunIsTied(int64_t caseRow, int versionNr, int protocolNr) const = 0;
};

}  // namespace vrn::ports
