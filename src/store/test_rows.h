#pragma once
// What test cases and test sequences store alike: label links, preconditions,
// the rule that versions are only ever added, and renames within a project.
// Each kind has tables of its own with the same shape; the functions take the
// kind's descriptors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

// A link of a case or sequence (Test) to a project label.
struct labelLinkRow {
  int64_t ID = 0;
  int64_t Test = 0;
  int64_t Label = 0;
};

// A label as it is read for a test: the link's test row id and the label.
struct testLabelView {
  int64_t TestRowId = 0;
  std::string Name;
  std::string Description;
  std::string Color;
};

// The tables and texts of one kind of test.
struct testKind {
  const platform::mapper::Table<labelLinkRow>& labels;
  const platform::mapper::Table<domain::test::Precondition>& preconditions;
  std::string_view noun;  // "test case", "test sequence"
};
const testKind& caseKind();
const testKind& sequenceKind();

// Replaces the test's label links by links to the project's labels of the
// given names; names the project lacks drop out.
void saveLabelLinks(platform::mapper::Querier& q, const testKind& kind, int64_t testRowID, int64_t projectRowID,
                    const std::vector<domain::project::Label>& labels);

// The labels of the tests that the subquery `ids` selects (bound with args),
// by test row id, and by name within a test.
std::vector<testLabelView> readLabels(platform::mapper::Querier& q, const testKind& kind, const std::string& ids,
                                      const platform::mapper::Args& args);
domain::project::Label labelFromView(const testLabelView& v);

// Inserts the preconditions of a new version in list order and writes their
// row ids and the version's row id back into them.
void savePreconditions(platform::mapper::Querier& q, const testKind& kind, int64_t versionRowID,
                       std::vector<domain::test::Precondition>& preconditions);

// How many of the given versions (newest first) are new: the stored ones are
// the oldest entries of the list. A list shorter than what is stored would
// drop versions, which are never removed: that is an Error.
std::size_t countNewVersions(const testKind& kind, const std::string& name, std::size_t given, int64_t stored);

// A test keeps its project on a rename: another owner or project is an Error.
void checkSameProject(const testKind& kind, const domain::id::TestID& from, const domain::id::TestID& to);

// "no test case with name %#v", "no test sequence with name %#v".
std::string noTestMessage(const testKind& kind, const std::string& name);

}  // namespace vrn::store
