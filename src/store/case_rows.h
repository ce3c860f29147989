#pragma once
// The rows of test cases and the look-ups that turn a case's name into its
// row id, for the case store and for the stores of sequences, protocols and
// tasks, which refer to cases by row id only.
//
// Every function runs on the caller's querier. A function that starts from a
// TestID first finds the project's row id: a missing owner or project is an
// Error ("no owner with name %#v", "no project with name %#v"), never "not
// found". Keys match exactly.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/id/id.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"
#include "store/test_rows.h"

namespace vrn::store {

using caseRow = testRow;

struct caseVersionRow {
  int64_t ID = 0;
  int64_t TestCaseID = 0;
  int VersionNr = 0;
  std::string Description;
  int64_t Duration = 0;  // nanoseconds
  std::string Message;
  bool IsMinor = false;
  platform::timeutil::Time CreationDate;
};

struct stepRow {
  int64_t ID = 0;
  int64_t TestCaseVersionID = 0;
  int StepIndex = 0;
  std::string Action;
  std::string ExpectedResult;
};

// A SUT variant that a case version applies to, by the names the project
// gave the SUT version and the variant when the case version was stored:
// what the project does with its own rows later leaves it as it is.
struct caseVersionSUTVariantRow {
  int64_t ID = 0;
  int64_t TestCaseVersion = 0;
  std::string SUTVersion;
  std::string SUTVariant;
};

const platform::mapper::Table<caseRow>& casesTable();
const platform::mapper::Table<caseVersionRow>& caseVersionsTable();
const platform::mapper::Table<stepRow>& stepsTable();
const platform::mapper::Table<caseVersionSUTVariantRow>& caseVersionVariantsTable();

std::optional<caseRow> getCaseRowByTestID(platform::mapper::Querier& q, const domain::id::TestID& id);
// The case's row id; a case that is not stored is the NotFound failure
// "no test case with name %#v".
int64_t lookupCaseRowID(platform::mapper::Querier& q, const domain::id::TestID& id);

}  // namespace vrn::store
