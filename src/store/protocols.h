#pragma once
// ProtocolsSQL: the execution protocols of test cases and test sequences.
// A protocol is stored whole or not at all and never changed afterwards,
// but for the tie of a case protocol to the sequence run that made it.
// Protocol numbers are unique per test; a protocol read back names its test
// by the test's current name.
//
// Every operation that starts from a TestID or ProjectID first finds the
// project: a missing owner or project is an Error.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/protocols.h"

namespace vrn::store {

class ProtocolsSQL : public domain::test::CaseProtocolGetter,
                     public ports::CaseProtocolLister,
                     public ports::SequenceProtocolLister,
                     public ports::CaseProtocolStore,
                     public ports::SequenceProtocolStore,
                     public ports::CaseProtocolBatches,
                     public ports::SequenceProtocolBatches,
                     public ports::CaseProtocolAdder,
                     public ports::SequenceProtocolAdder,
                     public ports::CaseProtocolFinder,
                     public ports::RunCaseProtocols {
 public:
  explicit ProtocolsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Stores p for the case and version its TestVersion names, with its step
  // protocols in order and its precondition results, which must name
  // preconditions of that version. A case that is not stored is the
  // NotFound failure "no test case with name %#v"; a precondition from
  // elsewhere or a protocol number the case has already fail too, and
  // nothing is stored. The executed version comes in through p; the record
  // is not needed.
  void AddCaseProtocol(const domain::test::CaseExecutionProtocol& p, const domain::test::CaseVersion&) const;

  // A run as its last page saves it: stores p as the next protocol of the
  // case of row caseRow, one above the highest number the case's row
  // holds, and writes that number and the case's current name into p.
  // Numbers so count on through renames, and a case that takes a name
  // another case had starts from its own. runID names the run ("": none
  // said): a protocol that the run stored for the case already is not
  // stored again, and p becomes that protocol as stored. Whether p was
  // stored now; a row that is no case's is the NotFound failure "no test
  // case with name %#v" (p's name), and otherwise it fails as
  // AddCaseProtocol.
  bool AddCaseRun(domain::test::CaseExecutionProtocol& p, int64_t caseRow, std::string_view runID) const override;

  // Stores p for its sequence and version with its precondition results,
  // and ties exactly the case protocols p lists to it. A listed case protocol
  // that is not stored fails the whole add, and one that belongs to another
  // run already fails it with the Tied failure; so do the failures of
  // AddCaseProtocol.
  void AddSequenceProtocol(const domain::test::SequenceExecutionProtocol& p,
                           const domain::test::SequenceVersion&) const;
  // As AddCaseRun, for a sequence run of the sequence of row sequenceRow,
  // stored as AddSequenceProtocol stores it; the case protocol listed at i
  // is that of the case of row caseRows[i], whatever name p gives it.
  bool AddSequenceRun(domain::test::SequenceExecutionProtocol& p, int64_t sequenceRow,
                      const std::vector<int64_t>& caseRows, std::string_view runID) const override;
  // The number of the sequence protocol that the run stored for the
  // sequence of that row; nullopt when it stored none (or the row is no
  // sequence's).
  std::optional<int> SequenceRunNr(int64_t sequenceRow, std::string_view runID) const override;

  // The case protocol of that case, version and number; none is the
  // NotFound failure "no protocol %d of version %d of the test case %#v".
  domain::test::CaseExecutionProtocol GetCaseExecutionProtocol(const domain::id::ProtocolID& id) const override;
  // The same; nullopt where that is NotFound.
  std::optional<domain::test::CaseExecutionProtocol> FindCaseProtocol(const domain::id::ProtocolID& id) const override;
  // Whether that case protocol is tied to a stored sequence protocol; none
  // is the NotFound failure of GetCaseExecutionProtocol.
  bool BelongsToSequenceRun(const domain::id::ProtocolID& id) const;
  // The case protocol of that version and number of the case of that row,
  // and whether it is tied, as the two above.
  std::optional<domain::test::CaseExecutionProtocol> FindCaseRun(int64_t caseRow, int versionNr,
                                                                 int protocolNr) const override;
  bool CaseRunIsTied(int64_t caseRow, int versionNr, int protocolNr) const override;
  // The case's protocol of that number, of whichever version: one read of
  // the protocols' key on the case and the number. nullopt when the case
  // or that protocol is not stored.
  std::optional<domain::test::CaseExecutionProtocol> FindCaseExecutionProtocol(const domain::id::TestID& test,
                                                                               int protocolNr) const override;
  // Every protocol of the case, of all its versions and runs, in the order
  // stored; none for a case that is not stored.
  std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocols(
      const domain::id::TestID& test) const override;
  // Every case protocol of the project's cases, in the order stored.
  std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const override;

  // As the four above, for sequence protocols; one that is not whole is
  // not found, as it is left out of the lists.
  domain::test::SequenceExecutionProtocol GetSequenceExecutionProtocol(const domain::id::ProtocolID& id) const override;
  std::optional<domain::test::SequenceExecutionProtocol> FindSequenceExecutionProtocol(
      const domain::id::TestID& test, int protocolNr) const override;
  std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocols(
      const domain::id::TestID& test) const override;
  std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const override;

  // The protocols of the four reads above newest first, read in batches:
  // the later execution time first, then the higher number, then the one
  // stored last. A batch is one read transaction of its own, of one range of
  // an index on the test or the project in that order, after the protocol
  // handed out last and up to the one stored last when the first batch was
  // read (see ports::CaseProtocolBatches). A test or project that is not
  // stored when the first batch is read has none.
  std::unique_ptr<ports::Batches<domain::test::CaseExecutionProtocol>> CaseExecutionProtocolBatches(
      const domain::id::TestID& test) const override;
  std::unique_ptr<ports::Batches<domain::test::CaseExecutionProtocol>> CaseExecutionProtocolBatchesForProject(
      const domain::id::ProjectID& project) const override;
  std::unique_ptr<ports::Batches<domain::test::SequenceExecutionProtocol>> SequenceExecutionProtocolBatches(
      const domain::id::TestID& test) const override;
  std::unique_ptr<ports::Batches<domain::test::SequenceExecutionProtocol>> SequenceExecutionProtocolBatchesForProject(
      const domain::id::ProjectID& project) const override;

  // The ids of every stored protocol of tv's test (a case's or a sequence's
  // by tv's kind), each with its own version number, in the order stored.
  std::vector<domain::id::ProtocolID> GetTestVersionProtocols(const domain::id::TestVersionID& tv) const;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
