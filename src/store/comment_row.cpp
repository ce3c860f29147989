/*
 * Maps the comment record to its table and removes the comments of one test; reads and writes of
 * comments share this one mapping.
 */
#include "store/comment_row.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<commentRow>& commentTable() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. IsEdit and RunID pair NOT NULL with a default, which gives rows lacking them a value.
  static const auto t = mapper::Table<commentRow>("Comment")
                            .Column("Id", &commentRow::Id, mapper::kAutoID)
                            .Column("CreatedAt", &commentRow::CreatedAt, mapper::kCreated)
                            .Column("UpdatedAt", &commentRow::UpdatedAt, mapper::kUpdated)
                            .Column("DeletedAt", &commentRow::DeletedAt, mapper::kDeleted)
                            .Column("TestId", &commentRow::TestId)
                            .Column("AuthorId", &commentRow::AuthorId)
                            .Column("Text", &commentRow::Text)
                            .Column("TestVersionNr", &commentRow::TestVersionNr)
                            .Column("IsCase", &commentRow::IsCase)
                            .Column("IsEdit", &commentRow::IsEdit, mapper::kNotNull, "0")
                            .Column("RunID", &commentRow::RunID, mapper::kNotNull, "''")
                            .NotStored("Author")
                            .NotStored("AuthorRole")
                            .NotStored("Requester");
  return t;
}

void deleteCommentsForTest(mapper::Querier& q, int64_t testRowID, bool isCase) {
  // Both conditions are needed: case 7 and sequence 7 may both exist, and test_id alone would
  // match the comments of both.
  q.Purge(commentTable(), {mapper::Eq("test_id", testRowID), mapper::Eq("is_case", isCase)});
}

}  // namespace vrn::store
