#pragma once
// What a build's report reads of the project's cases and runs
// (store::VersionResultsSQL): names and results, never a case or a
// protocol whole. A case applies to a SUT version when its newest version
// lists it; its newest run for the version is the protocol of it (of any
// case version and variant) for that SUT version stored last.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/result.h"

namespace vrn::ports {

class VersionResultReader {
 public:
  virtual ~VersionResultReader() = default;
  // The names of the project's cases that apply to the SUT version, in byte order.
  virtual std::vector<std::string> ConcernedCases(const domain::id::ProjectID& project,
                                                  const std::string& version) const = 0;
  // The same cases in the same order, each with the result of its newest
  // run for the SUT version; none where it was not run for it.
  virtual std::vector<std::pair<std::string, std::optional<domain::test::Result>>> NewestResults(
      const domain::id::ProjectID& project, const std::string& version) const = 0;
};

}  // namespace vrn::ports
