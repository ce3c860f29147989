#pragma once
// The rows of test sequences and the look-ups that turn a sequence's name
// into its row id, for the sequence store and for the stores of protocols,
// comments and tasks, which refer to sequences by row id only.
//
// Every function runs on the caller's querier. A function that starts from a
// TestID first finds the project's row id: a missing owner or project is an
// Error, never "not found". Keys match exactly.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/id/id.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"
#include "store/test_rows.h"

namespace vrn::store {

using sequenceRow = testRow;

struct sequenceVersionRow {
  int64_t ID = 0;
  int64_t TestSequenceID = 0;
  int VersionNr = 0;
  std::string Description;
  std::string Message;
  bool IsMinor = false;
  platform::timeutil::Time CreationDate;
};

// One place in a sequence version's list of cases, counted from 0.
struct sequenceVersionCaseRow {
  int64_t Id = 0;
  int64_t TestSequenceVersion = 0;
  int64_t TestCase = 0;  // a test_cases row
  int CaseIndex = 0;
};

const platform::mapper::Table<sequenceRow>& sequencesTable();
const platform::mapper::Table<sequenceVersionRow>& sequenceVersionsTable();
const platform::mapper::Table<sequenceVersionCaseRow>& sequenceVersionCasesTable();

std::optional<sequenceRow> getSequenceRowByTestID(platform::mapper::Querier& q, const domain::id::TestID& id);
// The sequence's row id; a sequence that is not stored is the NotFound failure
// "no test sequence with name %#v".
int64_t lookupSequenceRowID(platform::mapper::Querier& q, const domain::id::TestID& id);

}  // namespace vrn::store
