#pragma once
// The stored columns of a comment on a test case or sequence. The mapper
// creates and extends the table "comment" from this record at start-up; the
// domain's Comment adds the author, the author's role and the requester,
// which are filled in on reading and not stored.

#include <cstdint>
#include <string>

#include "platform/mapper/querier.h"
#include "platform/mapper/table.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

struct commentRow {
  int64_t Id = 0;
  platform::timeutil::Time CreatedAt;  // set on insert
  platform::timeutil::Time UpdatedAt;  // set on insert and on every update
  platform::timeutil::Time DeletedAt;  // set on delete; such rows are not read
  int64_t TestId = 0;                  // row id of the test case or test sequence
  std::string AuthorId;                // the author's user name
  std::string Text;
  int TestVersionNr = 0;  // the test's newest version when the comment was written
  bool IsCase = false;    // a test case (true) or a test sequence (false)
  bool IsEdit = false;    // the author has changed the text since
  // The page's name for the writing of this comment, unique per test; empty
  // when the page named none.
  std::string RunID;
};

const platform::mapper::Table<commentRow>& commentTable();

// Removes every comment of the case (isCase) or sequence with that row id.
void deleteCommentsForTest(platform::mapper::Querier& q, int64_t testRowID, bool isCase);

}  // namespace vrn::store
