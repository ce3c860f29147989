#pragma once
// VersionResultsSQL: what a build's report of a SUT version reads, sized by
// the answer: the names of the cases that apply to the version and the
// result each was last run with for it, never a case or a protocol whole.
//
// A case applies to a SUT version when its newest version lists it (with
// any variant); a case without versions applies to none. A case's run for
// the version is any protocol of it, of any case version and variant,
// recorded for that SUT version; the newest is the one stored last, whatever
// its execution date says.
//
// Every operation first finds the project: a missing owner or project is an
// Error.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/result.h"
#include "platform/mapper/engine.h"
#include "ports/version_results.h"

namespace vrn::store {

class VersionResultsSQL : public ports::VersionResultReader {
 public:
  explicit VersionResultsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // The names of the project's cases that apply to the SUT version, in
  // byte order.
  std::vector<std::string> ConcernedCases(const domain::id::ProjectID& project,
                                          const std::string& version) const override;

  // The same cases in the same order, each with the result of its newest run
  // for the SUT version; none where it was not run for it.
  std::vector<std::pair<std::string, std::optional<domain::test::Result>>> NewestResults(
      const domain::id::ProjectID& project, const std::string& version) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
