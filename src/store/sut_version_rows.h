#pragma once
// The SUT versions of a project (project_versions) and their variants
// (project_variants). A project save brings them into line with the
// project's versions by name; a kept version or variant keeps its row id,
// so that the tasks that name a version stay linked. Case versions keep the
// names of the SUT versions and variants they list, so that none of these
// writes reaches a stored case version. Variants read back in the order in
// which they were first stored.
//
// Every function runs on the caller's querier.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

struct sutVersionRow {
  int64_t Id = 0;
  int64_t ProjectID = 0;
  std::string Name;
  friend bool operator==(const sutVersionRow&, const sutVersionRow&) = default;
};

struct sutVariantRow {
  int64_t Id = 0;
  int64_t VersionId = 0;  // its project_versions row
  std::string Name;
  friend bool operator==(const sutVariantRow&, const sutVariantRow&) = default;
};

const platform::mapper::Table<sutVersionRow>& sutVersionsTable();
const platform::mapper::Table<sutVariantRow>& sutVariantsTable();

// A project's version rows, by name in ascending byte order.
std::vector<sutVersionRow> listSUTVersionRows(platform::mapper::Querier& q, int64_t projectRowID);
// A project's versions with their variants, keyed by name (two queries).
std::map<std::string, domain::project::Version> listSUTVersions(platform::mapper::Querier& q, int64_t projectRowID);
// The versions of many projects in two queries, by project row id.
std::map<int64_t, std::map<std::string, domain::project::Version>> listSUTVersionsForProjects(
    platform::mapper::Querier& q, const std::vector<int64_t>& projectRowIDs);
std::optional<sutVersionRow> getSUTVersionRowByID(platform::mapper::Querier& q, int64_t id);
// The row id of the project's version of that name; none is the Error
// "no version with name %#v".
int64_t lookupSUTVersionRowID(platform::mapper::Querier& q, int64_t projectRowID, const std::string& name);
// The same, nullopt for none.
std::optional<int64_t> findSUTVersionRowID(platform::mapper::Querier& q, int64_t projectRowID, const std::string& name);

// A version's variant rows, by row id.
std::vector<sutVariantRow> listSUTVariantRows(platform::mapper::Querier& q, int64_t versionRowID);
// The version's variants that bear one of the names, each once, in the
// order in which they were first stored; names without a variant add
// nothing.
std::vector<sutVariantRow> lookupSUTVariantRows(platform::mapper::Querier& q, int64_t versionRowID,
                                                const std::vector<std::string>& names);

// Brings the project's versions and variants into line with versions, by
// the records' names: versions no longer given go with their variants (and
// the tasks that name them), new ones are inserted, and each version's
// variants are synced by name. A name given twice is stored once.
void saveSUTVersions(platform::mapper::Querier& q, int64_t projectRowID,
                     const std::map<std::string, domain::project::Version>& versions);

// Inserts the version with its variants (a name given twice once) unless
// the project has a version of its name; true when it inserted it.
bool addSUTVersion(platform::mapper::Querier& q, int64_t projectRowID, const domain::project::Version& version);

}  // namespace vrn::store
