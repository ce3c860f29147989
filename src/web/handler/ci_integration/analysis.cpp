#include "web/handler/ci_integration/analysis.h"

#include <algorithm>

namespace vrn::web::handler::ci_integration {

using domain::test::Case;
using domain::test::CaseExecutionProtocol;

namespace {

bool passes(domain::test::Result r) { return r == domain::test::Pass || r == domain::test::PartiallySuccessful; }

}  // namespace

bool IsConcerned(const Case& c, std::string_view version) {
  if (c.TestCaseVersions.empty()) return false;
  const auto& versions = c.TestCaseVersions.front().Versions;
  return versions.find(std::string(version)) != versions.end();
}

std::vector<Case> ConcernedCases(const TestCaseLister& cases, const domain::id::ProjectID& project,
                                 std::string_view version) {
  std::vector<Case> concerned;
  for (Case& c : cases.List(project)) {
    if (IsConcerned(c, version)) concerned.push_back(std::move(c));
  }
  return concerned;
}

std::optional<CaseExecutionProtocol> getNewestProtocol(const std::vector<CaseExecutionProtocol>& protocols,
                                                       std::string_view version) {
  const auto newest = std::find_if(protocols.rbegin(), protocols.rend(),
                                   [&](const CaseExecutionProtocol& p) { return p.SUTVersion == version; });
  if (newest == protocols.rend()) return std::nullopt;
  return *newest;
}

NewestProtocols NewestProtocolsOf(const std::vector<Case>& concerned, const CaseProtocolLister& protocols,
                                  std::string_view version) {
  NewestProtocols newest;
  for (const Case& c : concerned) {
    newest.push_back(getNewestProtocol(protocols.GetCaseExecutionProtocols(c.ID()), version));
  }
  return newest;
}

bool allTestsExecuted(const NewestProtocols& newest) {
  return !newest.empty() && std::all_of(newest.begin(), newest.end(), [](const auto& p) { return p.has_value(); });
}

bool analyseProtocols(const NewestProtocols& newest) {
  return std::all_of(newest.begin(), newest.end(), [](const auto& p) { return p && passes(p->Result); });
}

}  // namespace vrn::web::handler::ci_integration
