#include "store/case_rows.h"

#include "store/not_found.h"
#include "store/project_rows.h"
#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;

const mapper::Table<caseRow>& casesTable() {
  static const auto t = mapper::Table<caseRow>("TestCases")
                            .Column("Id", &caseRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &caseRow::ProjectID)
                            .Column("Name", &caseRow::Name);
  return t;
}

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
                            .Column("ProjectVariant", &caseVersionSUTVariantRow::ProjectVariant);
  return t;
}

std::optional<caseRow> getCaseRow(mapper::Querier& q, int64_t projectRowID, const std::string& name) {
  return q.Get(casesTable(), {mapper::Eq("project_id", projectRowID), mapper::Eq("name", name)});
}

std::optional<caseRow> getCaseRowByTestID(mapper::Querier& q, const domain::id::TestID& id) {
  return getCaseRow(q, lookupProjectRowID(q, id), id.Test());
}

std::optional<caseRow> getCaseRowByID(mapper::Querier& q, int64_t id) {
  return q.Get(casesTable(), {mapper::Eq("id", id)});
}

int64_t lookupCaseRowID(mapper::Querier& q, const domain::id::TestID& id) {
  const auto row = getCaseRowByTestID(q, id);
  if (!row) throw NotFoundError(noTestMessage(caseKind(), id.Test()));
  return row->Id;
}

}  // namespace vrn::store
