#pragma once
// What the label and SUT-version writes need of the stores: each saves one
// part of a stored test or project and nothing else, in one transaction, so
// that a write never puts back what a concurrent request changed elsewhere
// in the record. Failures are exceptions.

#include <map>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"

namespace vrn::web::handler::json {

// The label links of a stored case, by label name.
class CaseLabelsSaver {
 public:
  virtual ~CaseLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The label links of a stored sequence, by label name.
class SequenceLabelsSaver {
 public:
  virtual ~SequenceLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's labels, matched with the stored ones by name.
class ProjectLabelsSaver {
 public:
  virtual ~ProjectLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::ProjectID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's whole set of SUT versions, each saved under its name.
class ProjectVersionsSaver {
 public:
  virtual ~ProjectVersionsSaver() = default;
  virtual void SaveVersions(const domain::id::ProjectID& id,
                            const std::map<std::string, domain::project::Version>& versions) const = 0;
};

}  // namespace vrn::web::handler::json
