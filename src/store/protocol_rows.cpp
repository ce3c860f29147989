/*
 * Binds the protocol row structs to their database tables, column by column through member
 * pointers. Each public function builds its table description on the first call and hands out the
 * same object from then on, so callers may keep the reference. The save code in protocols.cpp
 * passes these descriptions to the mapper's inserts, lookups and updates, and also writes some SQL
 * by hand with names such as test_case_protocols and protocol_nr, so renaming a table or column
 * here means changing those strings too.
 */
#include "store/protocol_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

namespace {

// One row struct serves two tables, so the table name is the only difference between the results
// of cases and of sequences. Both callers pass string literals, which outlive the tables built
// from them.
mapper::Table<preconditionResultRow> preconditionResultTable(std::string_view type) {
  return mapper::Table<preconditionResultRow>(type)
      .Column("ID", &preconditionResultRow::ID, mapper::kAutoID)
      .Column("ProtocolID", &preconditionResultRow::ProtocolID)
      .Column("PreconditionID", &preconditionResultRow::PreconditionID)
      .Column("PreconditionResult", &preconditionResultRow::PreconditionResult);
}

}  // namespace

// A save inserts the row with ID 0 and then reads row.ID to link the steps and precondition
// results, so it relies on the insert filling in the kAutoID column. TestSequence is inserted as 0
// and set later by an update limited to that column.
const mapper::Table<caseProtocolRow>& caseProtocolsTable() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const auto t = mapper::Table<caseProtocolRow>("TestCaseProtocols")
                            .Column("ID", &caseProtocolRow::ID, mapper::kAutoID)
                            .Column("ProtocolNr", &caseProtocolRow::ProtocolNr)
                            .Column("TestCase", &caseProtocolRow::TestCase)
                            .Column("TestVersion", &caseProtocolRow::TestVersion)
                            .Column("TestSequence", &caseProtocolRow::TestSequence)
                            .Column("ProjectRowID", &caseProtocolRow::ProjectRowID)
                            .Column("Tester", &caseProtocolRow::Tester)
                            .Column("IsAnonymous", &caseProtocolRow::IsAnonymous)
                            .Column("SUTVersion", &caseProtocolRow::SUTVersion)
                            .Column("SUTVariant", &caseProtocolRow::SUTVariant)
                            .Column("ExecutionDate", &caseProtocolRow::ExecutionDate)
                            .Column("Result", &caseProtocolRow::Result)
                            .Column("Comment", &caseProtocolRow::Comment)
                            .Column("OtherNeededTime", &caseProtocolRow::OtherNeededTime)
                            .Column("RunID", &caseProtocolRow::RunID);
  return t;
}

// Steps carry both keys of their case protocol: for one stored with row id 57 and number 3, each
// step gets TestCase 57 and CaseProtocol 3.
const mapper::Table<stepProtocolRow>& stepProtocolsTable() {
  static const auto t = mapper::Table<stepProtocolRow>("TestCaseStepProtocols")
                            .Column("ID", &stepProtocolRow::ID, mapper::kAutoID)
                            .Column("TestCase", &stepProtocolRow::TestCase)
                            .Column("CaseProtocol", &stepProtocolRow::CaseProtocol)
                            .Column("NeededTime", &stepProtocolRow::NeededTime)
                            .Column("ObservedBehavior", &stepProtocolRow::ObservedBehavior)
                            .Column("Result", &stepProtocolRow::Result)
                            .Column("Comment", &stepProtocolRow::Comment)
                            .Column("Visited", &stepProtocolRow::Visited);
  return t;
}

// CaseProtocolCount is written with the row, before the listed case protocols are tied to it,
// since tying needs the row's new ID.
const mapper::Table<sequenceProtocolRow>& sequenceProtocolsTable() {
  static const auto t = mapper::Table<sequenceProtocolRow>("TestSequenceProtocols")
                            .Column("ID", &sequenceProtocolRow::ID, mapper::kAutoID)
                            .Column("ProtocolNr", &sequenceProtocolRow::ProtocolNr)
                            .Column("TestSequence", &sequenceProtocolRow::TestSequence)
                            .Column("TestVersion", &sequenceProtocolRow::TestVersion)
                            .Column("ProjectRowID", &sequenceProtocolRow::ProjectRowID)
                            .Column("Result", &sequenceProtocolRow::Result)
                            .Column("Tester", &sequenceProtocolRow::Tester)
                            .Column("IsAnonymous", &sequenceProtocolRow::IsAnonymous)
                            .Column("SUTVersion", &sequenceProtocolRow::SUTVersion)
                            .Column("SUTVariant", &sequenceProtocolRow::SUTVariant)
                            .Column("ExecutionDate", &sequenceProtocolRow::ExecutionDate)
                            .Column("OtherNeededTime", &sequenceProtocolRow::OtherNeededTime)
                            .Column("CaseProtocolCount", &sequenceProtocolRow::CaseProtocolCount)
                            .Column("RunID", &sequenceProtocolRow::RunID);
  return t;
}

// ProtocolID here is the row id of a case protocol. A sequence protocol may have the same id, so
// the choice of table alone tells the two apart.
const mapper::Table<preconditionResultRow>& casePreconditionResultsTable() {
  static const auto t = preconditionResultTable("TestCaseProtocolsPreconditionResults");
  return t;
}

// ProtocolID here is the row id of a sequence protocol.
const mapper::Table<preconditionResultRow>& sequencePreconditionResultsTable() {
  static const auto t = preconditionResultTable("TestSequenceProtocolsPreconditionResults");
  return t;
}

}  // namespace vrn::store
