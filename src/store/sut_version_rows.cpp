/*
 * Loads and stores a project's versions and their variants, two tables linked by the version's row
 * id. Reads for whole projects fetch the version rows first, then the variant rows for the ids
 * collected, and build the domain records from both. Writes follow the same order, because each
 * variant row carries the id that its version row got on insert. Names decide which rows match,
 * within a project for versions and within a version for variants.
 */
#include "store/sut_version_rows.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/name_sync.h"
#include "store/row_sets.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::project::Variant;
using domain::project::Version;

// Built on the first call and shared from then on, so the returned reference stays valid. Columns
// are registered in the form ProjectID, while conditions name them in the form project_id.
const mapper::Table<sutVersionRow>& sutVersionsTable() {
  static const auto t = mapper::Table<sutVersionRow>("ProjectVersions")
                            .Column("Id", &sutVersionRow::Id, mapper::kAutoID)
                            .Column("ProjectID", &sutVersionRow::ProjectID)
                            .Column("Name", &sutVersionRow::Name);
  return t;
}

const mapper::Table<sutVariantRow>& sutVariantsTable() {
  static const auto t = mapper::Table<sutVariantRow>("ProjectVariants")
                            .Column("Id", &sutVariantRow::Id, mapper::kAutoID)
                            .Column("VersionId", &sutVariantRow::VersionId)
                            .Column("Name", &sutVariantRow::Name);
  return t;
}

std::vector<sutVersionRow> listSUTVersionRows(mapper::Querier& q, int64_t projectRowID) {
  return q.Find(sutVersionsTable(), {mapper::Eq("project_id", projectRowID)}, {mapper::Asc("name")});
}

std::map<std::string, Version> listSUTVersions(mapper::Querier& q, int64_t projectRowID) {
  // A project without versions has no entry in the result; the index operator then adds an empty
  // map, which is what the caller gets.
  return listSUTVersionsForProjects(q, {projectRowID})[projectRowID];
}

std::map<int64_t, std::map<std::string, Version>> listSUTVersionsForProjects(
    mapper::Querier& q, const std::vector<int64_t>& projectRowIDs) {
  std::map<int64_t, std::map<std::string, Version>> out;
  std::vector<int64_t> versionIDs;
  std::map<int64_t, Version*> byID;  // map nodes stay where they are
  for (const auto& v : findRowsIn(q, sutVersionsTable(), "project_id", projectRowIDs)) {
    Version& version = out[v.ProjectID][v.Name];
    version.Name = v.Name;
    versionIDs.push_back(v.Id);
    byID[v.Id] = &version;
  }
  for (const auto& row : findRowsIn(q, sutVariantsTable(), "version_id", versionIDs, {mapper::Asc("id")})) {
    // A variant row knows only its version's row id, and byID leads from there to the record
    // inside out. The rows come in id order, so appending keeps the order of storing.
    byID.at(row.VersionId)->Variants.push_back(Variant{row.Name});
  }
  return out;
}

std::optional<sutVersionRow> getSUTVersionRowByID(mapper::Querier& q, int64_t id) {
  return q.Get(sutVersionsTable(), {mapper::Eq("id", id)});
}

namespace {

std::optional<sutVersionRow> findSUTVersionRow(mapper::Querier& q, int64_t projectRowID, const std::string& name) {
  return q.Get(sutVersionsTable(), {mapper::Eq("project_id", projectRowID), mapper::Eq("name", name)});
}

}  // namespace

std::optional<int64_t> findSUTVersionRowID(mapper::Querier& q, int64_t projectRowID, const std::string& name) {
  const auto row = findSUTVersionRow(q, projectRowID, name);
  if (!row) return std::nullopt;
  return row->Id;
}

int64_t lookupSUTVersionRowID(mapper::Querier& q, int64_t projectRowID, const std::string& name) {
  const auto id = findSUTVersionRowID(q, projectRowID, name);
  if (!id)
    throw Error(failure::Kind::NotFound, fmt::format("no version with name {}", platform::text::Quote(name)),
                failure::Subject::SUTVersion);
  return *id;
}

std::vector<sutVariantRow> listSUTVariantRows(mapper::Querier& q, int64_t versionRowID) {
  return q.Find(sutVariantsTable(), {mapper::Eq("version_id", versionRowID)}, {mapper::Asc("id")});
}

std::vector<sutVariantRow> lookupSUTVariantRows(mapper::Querier& q, int64_t versionRowID,
                                                const std::vector<std::string>& names) {
  return lookupRowsByName(q, sutVariantsTable(), "version_id", versionRowID, names);
}

void saveSUTVersions(mapper::Querier& q, int64_t projectRowID, const std::map<std::string, Version>& versions) {
  std::vector<sutVersionRow> given;
  std::map<std::string, const Version*> byName;
  for (const auto& [key, version] : versions) {
    // Id 0 stands for a row not stored yet. The name comes from the record, not from the map key;
    // of two records with one name, byName keeps the first in key order.
    given.push_back(sutVersionRow{0, projectRowID, version.Name});
    byName.emplace(version.Name, &version);
  }
  const auto stored = listSUTVersionRows(q, projectRowID);
  // Rows pair up by name within one project, so a kept row has nothing to take over from the given
  // one.
  SyncByName(q, sutVersionsTable(), stored, std::move(given),
             [](const sutVersionRow& kept, const sutVersionRow&) { return kept; });

  // The variants of every version, new ones included, in one read.
  const auto rows = listSUTVersionRows(q, projectRowID);
  std::vector<int64_t> ids;
  for (const auto& v : rows) ids.push_back(v.Id);
  std::map<int64_t, std::vector<sutVariantRow>> storedVariants;
  for (auto& row : findRowsIn(q, sutVariantsTable(), "version_id", ids, {mapper::Asc("id")})) {
    storedVariants[row.VersionId].push_back(std::move(row));
  }
  for (const auto& v : rows) {
    std::vector<sutVariantRow> wanted;
    for (const Variant& variant : byName.at(v.Name)->Variants) wanted.push_back(sutVariantRow{0, v.Id, variant.Name});
    // With A and B stored and B and C given, A goes, B keeps its row id and C is inserted. A
    // version inserted just now has no entry in storedVariants, so the index operator yields an
    // empty list.
    SyncByName(q, sutVariantsTable(), storedVariants[v.Id], std::move(wanted),
               [](const sutVariantRow& kept, const sutVariantRow&) { return kept; });
  }
}

bool addSUTVersion(mapper::Querier& q, int64_t projectRowID, const Version& version) {
  // A version already stored is left as it is, even when the given variants differ from its own.
  if (findSUTVersionRow(q, projectRowID, version.Name)) return false;
  sutVersionRow row{0, projectRowID, version.Name};
  q.Insert(sutVersionsTable(), row);
  std::vector<sutVariantRow> variants;
  // Insert has set row.Id by now, which is why the version goes in before its variant rows are
  // built.
  for (const Variant& variant : version.Variants) variants.push_back(sutVariantRow{0, row.Id, variant.Name});
  q.InsertMany(sutVariantsTable(), uniqueByName(std::move(variants)));
  return true;
}

}  // namespace vrn::store
