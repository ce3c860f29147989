#include "store/test_rows.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/label_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::test::Precondition;

namespace {

mapper::Table<labelLinkRow> linkTable(std::string_view type, std::string_view testField) {
  return mapper::Table<labelLinkRow>(type)
      .Column("ID", &labelLinkRow::ID, mapper::kAutoID)
      .Column(testField, &labelLinkRow::Test)
      .Column("Label", &labelLinkRow::Label);
}

mapper::Table<Precondition> preconditionTable(std::string_view type) {
  return mapper::Table<Precondition>(type)
      .Column("Id", &Precondition::Id, mapper::kAutoID)
      .Column("TestVersion", &Precondition::TestVersion)
      .Column("Content", &Precondition::Content);
}

const mapper::Table<testLabelView>& labelViewTable() {
  static const auto t = mapper::Table<testLabelView>("TestLabelView")
                            .Column("TestRowId", &testLabelView::TestRowId)
                            .Column("Name", &testLabelView::Name)
                            .Column("Description", &testLabelView::Description)
                            .Column("Color", &testLabelView::Color);
  return t;
}

}  // namespace

const testKind& caseKind() {
  static const auto labels = linkTable("TestCaseLabels", "TestCase");
  static const auto preconditions = preconditionTable("TestCasePreconditions");
  static const testKind k{labels, preconditions, "test case"};
  return k;
}

const testKind& sequenceKind() {
  static const auto labels = linkTable("TestSequenceLabels", "TestSequence");
  static const auto preconditions = preconditionTable("TestSequencePreconditions");
  static const testKind k{labels, preconditions, "test sequence"};
  return k;
}

void saveLabelLinks(mapper::Querier& q, const testKind& kind, int64_t testRowID, int64_t projectRowID,
                    const std::vector<domain::project::Label>& labels) {
  const std::string& testColumn = kind.labels.Columns()[1].name;
  q.Delete(kind.labels, {mapper::Eq(testColumn, testRowID)});
  std::vector<std::string> names;
  for (const auto& l : labels) names.push_back(l.Name);
  std::vector<labelLinkRow> links;
  for (const int64_t label : lookupProjectLabelRowIDs(q, projectRowID, names)) links.push_back({0, testRowID, label});
  q.InsertMany(kind.labels, links);
}

std::vector<testLabelView> readLabels(mapper::Querier& q, const testKind& kind, const std::string& ids,
                                      const mapper::Args& args) {
  const std::string& table = kind.labels.QuotedName();
  const std::string& test = kind.labels.Columns()[1].quoted;
  // A label linked twice is read once.
  return q.QueryRows(labelViewTable(),
                     fmt::format("SELECT DISTINCT l.{1} AS test_row_id, p.id, p.name, p.description, p.color "
                                 "FROM {0} l JOIN project_labels p ON p.id = l.label "
                                 "WHERE l.{1} IN {2} ORDER BY l.{1}, p.name, p.id",
                                 table, test, ids),
                     args);
}

domain::project::Label labelFromView(const testLabelView& v) { return {v.Name, v.Description, v.Color}; }

void savePreconditions(mapper::Querier& q, const testKind& kind, int64_t versionRowID,
                       std::vector<Precondition>& preconditions) {
  for (Precondition& p : preconditions) {
    Precondition row{0, versionRowID, p.Content};
    q.Insert(kind.preconditions, row);
    p = row;
  }
}

std::size_t countNewVersions(const testKind& kind, const std::string& name, std::size_t given, int64_t stored) {
  if (static_cast<int64_t>(given) < stored) {
    throw Error(fmt::format("the {} {} has {} stored versions, more than the {} given: versions are never removed",
                            kind.noun, platform::text::Quote(name), stored, given));
  }
  return given - static_cast<std::size_t>(stored);
}

void checkSameProject(const testKind& kind, const domain::id::TestID& from, const domain::id::TestID& to) {
  if (from.Owner() != to.Owner() || from.Project() != to.Project()) {
    throw Error(fmt::format("unsupported operation: {}s currently can not be moved between projects", kind.noun));
  }
}

std::string noTestMessage(const testKind& kind, const std::string& name) {
  return fmt::format("no {} with name {}", kind.noun, platform::text::Quote(name));
}

}  // namespace vrn::store
