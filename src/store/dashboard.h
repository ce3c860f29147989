#pragma once
// DashboardSQL: what a project's table of newest results reads, each in a
// fixed number of queries however many tests and runs the project has.
//
// The newest run of a test on a SUT version and variant is the one with the
// latest execution date; among runs of equal date, the one stored last. A
// run without an execution date is never the newest, nor is a sequence run
// that is not whole (protocol_reader.h), so that the table falls back to
// the newest run that can be shown. The table shows one
// variant at a time, so the newest runs are read for one variant. These
// protocols carry what a table of results shows: the executed version, the
// number, the SUT version and variant, the date and the result; the rest
// stays empty. They come by test row and SUT version.
//
// Every operation first finds the project: a missing owner or project is an
// Error.

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/dashboard.h"

namespace vrn::store {

class DashboardSQL : public ports::DashboardStore {
 public:
  explicit DashboardSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The project whole, as ProjectsSQL reads it.
  std::optional<domain::project::Project> GetProject(const domain::id::ProjectID& id) const override;

  std::vector<domain::test::CaseExecutionProtocol> NewestCaseProtocols(const domain::id::ProjectID& project,
                                                                       const std::string& variant) const override;
  std::vector<domain::test::SequenceExecutionProtocol> NewestSequenceProtocols(
      const domain::id::ProjectID& project, const std::string& variant) const override;

  // The cases that have a version, by name in byte order, each with its row
  // ids, name, project and only its newest version, which holds its number
  // and the SUT versions it lists with the variant, and nothing else: what
  // the variant's table shows of it.
  std::vector<domain::test::Case> CaseHeads(const domain::id::ProjectID& project,
                                            const std::string& variant) const override;

  // Every sequence, by name in byte order, with its row ids, name, project
  // and, when it has versions, only its newest one: its number and the
  // SequenceInfo's SUT versions, those that the newest version of every case
  // of it applies to. Its cases and the rest stay empty.
  std::vector<domain::test::Sequence> SequenceHeads(const domain::id::ProjectID& project) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
