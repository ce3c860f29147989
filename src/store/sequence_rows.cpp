/*
 * Maps the structs for a sequence's versions and their case places to their tables, and finds a
 * sequence's row from its project and name. The sequence table and both look-ups come from the
 * general test-row functions, steered by sequenceKind().
 */
#include "store/sequence_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<sequenceRow>& sequencesTable() { return sequenceKind().rows; }

const mapper::Table<sequenceVersionRow>& sequenceVersionsTable() {
  // Built on the first call and then shared by reference. The kAutoID column is left 0 by the
  // caller, and Insert writes the new row's id back into the struct, which the saving of a version
  // depends on.
  static const auto t = mapper::Table<sequenceVersionRow>("TestSequenceVersions")
                            .Column("ID", &sequenceVersionRow::ID, mapper::kAutoID)
                            .Column("TestSequenceID", &sequenceVersionRow::TestSequenceID)
                            .Column("VersionNr", &sequenceVersionRow::VersionNr)
                            .Column("Description", &sequenceVersionRow::Description)
                            .Column("Message", &sequenceVersionRow::Message)
                            .Column("IsMinor", &sequenceVersionRow::IsMinor)
                            .Column("CreationDate", &sequenceVersionRow::CreationDate);
  return t;
}

const mapper::Table<sequenceVersionCaseRow>& sequenceVersionCasesTable() {
  // TestSequenceVersion and TestCase hold plain row ids, so neither a name nor a version number of
  // the case is kept here.
  static const auto t = mapper::Table<sequenceVersionCaseRow>("TestSequenceVersionTestCases")
                            .Column("Id", &sequenceVersionCaseRow::Id, mapper::kAutoID)
                            .Column("TestSequenceVersion", &sequenceVersionCaseRow::TestSequenceVersion)
                            .Column("TestCase", &sequenceVersionCaseRow::TestCase)
                            .Column("CaseIndex", &sequenceVersionCaseRow::CaseIndex);
  return t;
}

std::optional<sequenceRow> getSequenceRowByTestID(mapper::Querier& q, const domain::id::TestID& id) {
  return getTestRowByTestID(q, sequenceKind(), id);
}

int64_t lookupSequenceRowID(mapper::Querier& q, const domain::id::TestID& id) {
  return lookupTestRowID(q, sequenceKind(), id);
}

}  // namespace vrn::store
