#pragma once
// DashboardSQL: what a project's table of newest results reads, each in a
// fixed number of queries however many tests and runs the project has.
//
// The newest run of a test on a SUT version and variant is the one with the
// latest execution date; among runs of equal date, the one stored last. A
// run without an execution date is never the newest, nor is a sequence run
// that is not whole (protocol_reader.h), so that the table falls back to
// the newest run that can be shown. The table shows one variant at a time,
// so the tests' SUT versions and the newest runs are read for one variant,
// each with what a cell shows and nothing more: tests and runs meet by the
// tests' row ids, and the heads give each test's name.
//
// Every operation first finds the project: a missing owner or project is an
// Error.

#include <optional>
#include <string>
#include <vector>

#include "domain/dashboard/dashboard.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "platform/mapper/engine.h"
#include "ports/dashboard.h"

namespace vrn::store {

class DashboardSQL : public ports::DashboardStore {
 public:
  explicit DashboardSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The project whole, as ProjectsSQL reads it.
  std::optional<domain::project::Project> GetProject(const domain::id::ProjectID& id) const override;

  // By test row id and SUT version.
  std::vector<domain::dashboard::NewestRun> NewestCaseRuns(const domain::id::ProjectID& project,
                                                          const std::string& variant) const override;
  std::vector<domain::dashboard::NewestRun> NewestSequenceRuns(const domain::id::ProjectID& project,
                                                              const std::string& variant) const override;

  // The cases that have a version, by name in byte order, each with the SUT
  // versions that its newest version lists with the variant.
  std::vector<domain::dashboard::VariantHead> CaseHeads(const domain::id::ProjectID& project,
                                                       const std::string& variant) const override;

  // Every sequence, by name in byte order, with the SUT versions that its
  // newest version applies to with the variant: those that the newest
  // version of every case of it lists with the variant (the variant's part
  // of its SequenceInfo); none for a sequence without versions.
  std::vector<domain::dashboard::VariantHead> SequenceHeads(const domain::id::ProjectID& project,
                                                           const std::string& variant) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
