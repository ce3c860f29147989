#include "web/handler/json/records.h"

#include <algorithm>
#include <optional>

#include "platform/text/text.h"

namespace vrn::web::handler::json {

namespace jsonform = platform::jsonform;
using domain::project::Label;
using domain::project::Version;

namespace {

[[noreturn]] void refuse(std::string_view key, std::string_view problem) {
  throw jsonform::Error("invalid JSON at [" + platform::text::Quote(key) + "]: " + std::string(problem));
}

std::string_view nameOf(const std::string& key) { return key; }
std::string_view nameOf(const domain::project::RoleName& key) { return key.String(); }
std::string_view nameOf(const Version& v) { return v.Name; }
std::string_view nameOf(const domain::project::Role& r) { return r.Name.String(); }

// The stores keep and drop map entries by key but save them by name: an
// entry named otherwise would be saved as something the body does not say.
// place is the map's own place in the document, empty for the document.
template <class Map>
void checkNamedByKey(const std::string& place, const Map& entries) {
  for (const auto& [key, entry] : entries) {
    if (nameOf(entry) == nameOf(key)) continue;
    refuse((place.empty() ? "" : place + ".") + std::string(nameOf(key)),
           "the entry is named " + platform::text::Quote(nameOf(entry)));
  }
}

// A SUT version or variant without a name (or of blanks alone) cannot be
// chosen, run or reported: none is taken. place as for checkNamedByKey.
void checkSUTVersionNames(const std::string& place, const std::map<std::string, Version>& versions) {
  for (const auto& [key, version] : versions) {
    const std::string at = (place.empty() ? "" : place + ".") + key;
    if (platform::text::Trim(version.Name).empty()) refuse(at, "a SUT version needs a name");
    for (const auto& variant : version.Variants) {
      if (platform::text::Trim(variant.Name).empty()) refuse(at, "a variant needs a name");
    }
  }
}

}  // namespace

std::string EncodeProjectFile(const ExportJsonProject& file) { return jsonform::Indent(Encode(file), "\t"); }

ExportJsonProject ReadProjectFile(std::string_view text) {
  ExportJsonProject file = jsonform::Read<ExportJsonProject>(text);
  checkNamedByKey("Project.Versions", file.Project.Versions());
  checkSUTVersionNames("Project.Versions", file.Project.Versions());
  checkNamedByKey("Project.Roles", file.Project.Roles());
  for (std::size_t i = 0; i < file.Cases.size(); ++i) {
    const auto& versions = file.Cases[i].TestCaseVersions;
    for (std::size_t k = 0; k < versions.size(); ++k) {
      checkNamedByKey("Cases[" + std::to_string(i) + "].TestCaseVersions[" + std::to_string(k) + "].Versions",
                      versions[k].Versions);
    }
  }
  return file;
}

std::vector<Label> ReadLabels(std::string_view body) { return jsonform::Read<std::vector<Label>>(body); }

std::map<std::string, Version> ReadVersions(std::string_view body) {
  std::map<std::string, Version> versions;
  for (auto& [key, version] : jsonform::Read<std::map<std::string, std::optional<Version>>>(body)) {
    if (!version) refuse(key, "expected a SUT version, found null");
    versions.emplace(key, std::move(*version));
  }
  checkNamedByKey("", versions);
  checkSUTVersionNames("", versions);
  return versions;
}

}  // namespace vrn::web::handler::json
