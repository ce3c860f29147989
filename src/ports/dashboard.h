#pragma once
// What the dashboard reads of a project (store::DashboardSQL), each in one
// read however many tests and runs it has.

#include <optional>
#include <string>
#include <vector>

#include "domain/dashboard/dashboard.h"
#include "domain/id/id.h"
#include "domain/project/project.h"

namespace vrn::ports {

class DashboardStore {
 public:
  virtual ~DashboardStore() = default;
  virtual std::optional<domain::project::Project> GetProject(const domain::id::ProjectID& id) const = 0;
  // The tests by name, each with the SUT versions that its newest version
  // lists with the variant (a sequence's: those of its SequenceInfo), which
  // alone the variant's table asks about.
  virtual std::vector<domain::dashboard::VariantHead> CaseHeads(const domain::id::ProjectID& project,
                                                               const std::string& variant) const = 0;
  virtual std::vector<domain::dashboard::VariantHead> SequenceHeads(const domain::id::ProjectID& project,
                                                                   const std::string& variant) const = 0;
  // The newest run of each test per SUT version, on one variant, by test
  // row id and SUT version.
  virtual std::vector<domain::dashboard::NewestRun> NewestCaseRuns(const domain::id::ProjectID& project,
                                                                  const std::string& variant) const = 0;
  virtual std::vector<domain::dashboard::NewestRun> NewestSequenceRuns(const domain::id::ProjectID& project,
                                                                      const std::string& variant) const = 0;
};

}  // namespace vrn::ports
