/*
 * Converts labels to rows and back, and leaves the matching by name to the templates of
 * name_sync.h. Saving and renaming both load the project's rows first, compare names in memory and
 * then write. They treat empty values differently: a save stores an empty description or colour, a
 * rename leaves the stored one.
 */
#include "store/label_rows.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/name_sync.h"
#include "store/project_rows.h"
#include "store/row_sets.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::project::Label;

// Built once, at the first call. Conditions and orders use the database's spelling of these
// columns, such as project_id for ProjectID.
const mapper::Table<projectLabelRow>& projectLabelsTable() {
  static const auto t = mapper::Table<projectLabelRow>("ProjectLabels")
                            .Column("Id", &projectLabelRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &projectLabelRow::ProjectID)
                            .Column("Name", &projectLabelRow::Name)
                            .Column("Description", &projectLabelRow::Description)
                            .Column("Color", &projectLabelRow::Color);
  return t;
}

Label labelFromRow(const projectLabelRow& row) { return Label{row.Name, row.Description, row.Color}; }

std::vector<projectLabelRow> listProjectLabelRows(mapper::Querier& q, int64_t projectRowID) {
  return q.Find(projectLabelsTable(), {mapper::Eq("project_id", projectRowID)}, {mapper::Asc("name")});
}

std::vector<Label> listProjectLabels(mapper::Querier& q, int64_t projectRowID) {
  // The index operator yields an empty list for a project without labels, which has no entry in
  // the map.
  return listProjectLabelsForProjects(q, {projectRowID})[projectRowID];
}

std::map<int64_t, std::vector<Label>> listProjectLabelsForProjects(mapper::Querier& q,
                                                                   const std::vector<int64_t>& projectRowIDs) {
  std::map<int64_t, std::vector<Label>> out;
  // One query serves all the projects; a project without labels gets no entry in the result.
  for (const auto& row : findRowsIn(q, projectLabelsTable(), "project_id", projectRowIDs, {mapper::Asc("name")})) {
    out[row.ProjectID].push_back(labelFromRow(row));
  }
  return out;
}

std::vector<int64_t> lookupProjectLabelRowIDs(mapper::Querier& q, int64_t projectRowID,
                                              const std::vector<std::string>& names) {
  return lookupRowIDsByName(q, projectLabelsTable(), "project_id", projectRowID, names);
}

void saveProjectLabels(mapper::Querier& q, int64_t projectRowID, const std::vector<Label>& labels) {
  std::vector<projectLabelRow> given;
  // Id 0 stands for a row not stored yet; SyncByName gives kept rows their stored id.
  for (const Label& l : labels) given.push_back(projectLabelRow{0, projectRowID, l.Name, l.Description, l.Color});
  // The merge starts from the stored row, so only description and colour can change: row 7 "bug"
  // in red, given in blue, stays row 7. A label given under a new name is a delete and an insert
  // here and loses its id, which is why a rename has its own function.
  SyncByName(q, projectLabelsTable(), listProjectLabelRows(q, projectRowID), std::move(given),
             [](const projectLabelRow& stored, const projectLabelRow& wanted) {
               projectLabelRow row = stored;
               row.Description = wanted.Description;
               row.Color = wanted.Color;
               return row;
             });
}

void renameProjectRowLabel(mapper::Querier& q, const domain::project::Project& project, const Label& oldLabel,
                           const Label& newLabel) {
  const auto projectID = getProjectRowID(q, project.Owner.Actor(), project.Name);
  if (!projectID) throw Error(failure::Kind::NotFound, "can't find Project", failure::Subject::Project);
  const auto rows = listProjectLabelRows(q, *projectID);
  // Returns a position in rows, so that two results can be compared to tell whether they are the
  // same row.
  auto named = [&](const std::string& name) {
    return std::find_if(rows.begin(), rows.end(), [&](const projectLabelRow& r) { return r.Name == name; });
  };
  const auto old = named(oldLabel.Name);
  if (old == rows.end()) {
    throw Error(failure::Kind::NotFound, fmt::format("no label with name {}", platform::text::Quote(oldLabel.Name)),
                failure::Subject::Label);
  }
  // Finding the old row itself is no clash, so a call that keeps the name and changes just the
  // colour passes.
  if (const auto taken = named(newLabel.Name); taken != rows.end() && taken != old) {
    throw Error(failure::Kind::NameTaken,
                fmt::format("a label with name {} exists already", platform::text::Quote(newLabel.Name)),
                failure::Subject::Label);
  }
  projectLabelRow row{old->Id, *projectID, newLabel.Name, newLabel.Description, newLabel.Color};
  // NonZeroColumns leaves empty strings out of the update, so the stored description or colour
  // stays.
  CheckSingleRowUpdate(q.UpdateByID(projectLabelsTable(), row, mapper::NonZeroColumns()));
}

}  // namespace vrn::store
