#include "store/sequence_rows.h"

#include "store/not_found.h"
#include "store/project_rows.h"
#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<sequenceRow>& sequencesTable() {
  static const auto t = mapper::Table<sequenceRow>("TestSequences")
                            .Column("Id", &sequenceRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &sequenceRow::ProjectID)
                            .Column("Name", &sequenceRow::Name);
  return t;
}

const mapper::Table<sequenceVersionRow>& sequenceVersionsTable() {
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
  static const auto t = mapper::Table<sequenceVersionCaseRow>("TestSequenceVersionTestCases")
                            .Column("Id", &sequenceVersionCaseRow::Id, mapper::kAutoID)
                            .Column("TestSequenceVersion", &sequenceVersionCaseRow::TestSequenceVersion)
                            .Column("TestCase", &sequenceVersionCaseRow::TestCase)
                            .Column("CaseIndex", &sequenceVersionCaseRow::CaseIndex);
  return t;
}

std::optional<sequenceRow> getSequenceRow(mapper::Querier& q, int64_t projectRowID, const std::string& name) {
  return q.Get(sequencesTable(), {mapper::Eq("project_id", projectRowID), mapper::Eq("name", name)});
}

std::optional<sequenceRow> getSequenceRowByTestID(mapper::Querier& q, const domain::id::TestID& id) {
  return getSequenceRow(q, lookupProjectRowID(q, id), id.Test());
}

std::optional<sequenceRow> getSequenceRowByID(mapper::Querier& q, int64_t id) {
  return q.Get(sequencesTable(), {mapper::Eq("id", id)});
}

int64_t lookupSequenceRowID(mapper::Querier& q, const domain::id::TestID& id) {
  const auto row = getSequenceRowByTestID(q, id);
  if (!row) throw NotFoundError(noTestMessage(sequenceKind(), id.Test()));
  return row->Id;
}

}  // namespace vrn::store
