/*
 * Describes to the mapper how the rows of cases, versions, steps and variant links correspond to
 * table columns, and finds case rows by name. The case row itself and both look-ups come from the
 * code shared through caseKind(); only the three child tables are defined here. Readers and savers
 * use the same table objects, so a column added to a row struct has to be added here as well to be
 * mapped.
 */
#include "store/case_rows.h"

#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<caseRow>& casesTable() { return caseKind().rows; }

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The column marked kAutoID is filled in by an insert: saveVersion reads row.ID right
// after it to link the steps and preconditions.
const mapper::Table<caseVersionRow>& caseVersionsTable() {
  static const auto t = mapper::Table<caseVersionRow>("TestCaseVersions")
                            .Column("ID", &caseVersionRow::ID, mapper::kAutoID)
                            .Column("TestCaseID", &caseVersionRow::TestCaseID)
                            .Column("VersionNr", &caseVersionRow::VersionNr)
                            .Column("Description", &caseVersionRow::Description)
                            .Column("Duration", &caseVersionRow::Duration)
                            .Column("Message", &caseVersionRow::Message)
                            .Column("IsMinor", &caseVersionRow::IsMinor)
                            .Column("CreationDate", &caseVersionRow::CreationDate);
  return t;
}

const mapper::Table<stepRow>& stepsTable() {
  static const auto t = mapper::Table<stepRow>("TestSteps")
                            .Column("ID", &stepRow::ID, mapper::kAutoID)
                            .Column("TestCaseVersionID", &stepRow::TestCaseVersionID)
                            .Column("StepIndex", &stepRow::StepIndex)
                            .Column("Action", &stepRow::Action)
                            .Column("ExpectedResult", &stepRow::ExpectedResult);
  return t;
}

const mapper::Table<caseVersionSUTVariantRow>& caseVersionVariantsTable() {
  static const auto t = mapper::Table<caseVersionSUTVariantRow>("TestCaseVersionProjectVariants")
                            .Column("ID", &caseVersionSUTVariantRow::ID, mapper::kAutoID)
                            .Column("TestCaseVersion", &caseVersionSUTVariantRow::TestCaseVersion)
                            .Column("SUTVersion", &caseVersionSUTVariantRow::SUTVersion)
                            .Column("SUTVariant", &caseVersionSUTVariantRow::SUTVariant);
  return t;
}

// Gives nullopt for a missing case, which suits reads such as CasesSQL::Get; lookupCaseRowID
// throws instead, for operations such as Delete that need the case.
std::optional<caseRow> getCaseRowByTestID(mapper::Querier& q, const domain::id::TestID& id) {
  return getTestRowByTestID(q, caseKind(), id);
}

int64_t lookupCaseRowID(mapper::Querier& q, const domain::id::TestID& id) { return lookupTestRowID(q, caseKind(), id); }

}  // namespace vrn::store
