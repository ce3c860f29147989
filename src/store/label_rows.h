#pragma once
// The labels of a project, one project_labels row each. A project save
// brings the rows into line with the project's list by name, keeping the
// row (and so the links of cases and sequences) of every label whose name
// stays; a rename changes one row in place.
//
// Every function runs on the caller's querier; none begins or ends a
// transaction.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

struct projectLabelRow {
  int64_t Id = 0;
  int64_t ProjectID = 0;
  std::string Name;
  std::string Description;
  std::string Color;
  friend bool operator==(const projectLabelRow&, const projectLabelRow&) = default;
};

const platform::mapper::Table<projectLabelRow>& projectLabelsTable();

domain::project::Label labelFromRow(const projectLabelRow& row);

// A project's label rows, by name in ascending byte order.
std::vector<projectLabelRow> listProjectLabelRows(platform::mapper::Querier& q, int64_t projectRowID);
std::vector<domain::project::Label> listProjectLabels(platform::mapper::Querier& q, int64_t projectRowID);
// The labels of many projects in one query, by project row id.
std::map<int64_t, std::vector<domain::project::Label>> listProjectLabelsForProjects(
    platform::mapper::Querier& q, const std::vector<int64_t>& projectRowIDs);

// The distinct row ids of the project's labels that bear one of the names;
// names without a label add nothing.
std::vector<int64_t> lookupProjectLabelRowIDs(platform::mapper::Querier& q, int64_t projectRowID,
                                              const std::vector<std::string>& names);

// Brings the project's label rows into line with labels, by name: rows of
// names no longer given are deleted, rows of new names inserted, and kept
// rows take the given description and colour, empty ones too.
// A name given twice is stored once, as first given.
void saveProjectLabels(platform::mapper::Querier& q, int64_t projectRowID,
                       const std::vector<domain::project::Label>& labels);

// Rewrites the stored label oldLabel.Name of the project as newLabel, in
// place (empty description or colour keep the stored ones). Errors, with
// nothing changed: the NotFound failures "can't find Project" and "no label
// with name %#v", and the NameTaken failure of another label of the project
// already bearing the new name.
void renameProjectRowLabel(platform::mapper::Querier& q, const domain::project::Project& project,
                           const domain::project::Label& oldLabel, const domain::project::Label& newLabel);

}  // namespace vrn::store
