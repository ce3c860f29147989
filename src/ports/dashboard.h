#pragma once
// What the dashboard reads of a project (store::DashboardSQL), each in one
// read however many tests and runs it has.

#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"

namespace vrn::ports {

class DashboardStore {
 public:
  virtual ~DashboardStore() = default;
  virtual std::optional<domain::project::Project> GetProject(const domain::id::ProjectID& id) const = 0;
  // The tests by name, each with no more than the dashboard shows of it:
  // its name and its newest version's SUT versions (a sequence's through
  // its SequenceInfo); a case's only with the variant shown, which alone
  // its table asks about.
  virtual std::vector<domain::test::Case> CaseHeads(const domain::id::ProjectID& project,
                                                    const std::string& variant) const = 0;
  virtual std::vector<domain::test::Sequence> SequenceHeads(const domain::id::ProjectID& project) const = 0;
  // The newest run of each test per SUT version, on one variant.
  virtual std::vector<domain::test::CaseExecutionProtocol> NewestCaseProtocols(const domain::id::ProjectID& project,
                                                                               const std::string& variant) const = 0;
  virtual std::vector<domain::test::SequenceExecutionProtocol> NewestSequenceProtocols(
      const domain::id::ProjectID& project, const std::string& variant) const = 0;
};

}  // namespace vrn::ports
