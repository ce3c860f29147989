#include "web/handler/json/records.h"

#include <algorithm>
#include <optional>

#include "platform/text/text.h"

namespace vrn::web::handler::json {

namespace jsonform = platform::jsonform;
using domain::project::Label;
using domain::project::Version;

namespace {

// The stores hand protocols out in the order they were stored, so a stable
// sort keeps even protocols of one time and number (of different tests) in
// one order.
template <class Protocol>
std::string encodeNewestFirst(std::vector<Protocol> protocols) {
  std::stable_sort(protocols.begin(), protocols.end(), [](const Protocol& a, const Protocol& b) {
    if (a.ExecutionDate != b.ExecutionDate) return a.ExecutionDate > b.ExecutionDate;
    return a.ProtocolNr > b.ProtocolNr;
  });
  for (Protocol& p : protocols) {
    if (p.IsAnonymous) p.UserName.clear();
  }
  return Encode(protocols);
}

[[noreturn]] void refuse(std::string_view key, std::string_view problem) {
  throw jsonform::Error("invalid JSON at [" + platform::text::Quote(key) + "]: " + std::string(problem));
}

}  // namespace

std::string EncodeProtocols(std::vector<domain::test::CaseExecutionProtocol> protocols) {
  return encodeNewestFirst(std::move(protocols));
}

std::string EncodeProtocols(std::vector<domain::test::SequenceExecutionProtocol> protocols) {
  return encodeNewestFirst(std::move(protocols));
}

std::vector<Label> ReadLabels(std::string_view body) { return jsonform::Read<std::vector<Label>>(body); }

std::map<std::string, Version> ReadVersions(std::string_view body) {
  std::map<std::string, Version> versions;
  for (auto& [key, version] : jsonform::Read<std::map<std::string, std::optional<Version>>>(body)) {
    if (!version) refuse(key, "expected a SUT version, found null");
    if (version->Name != key) refuse(key, "the version is named " + platform::text::Quote(version->Name));
    versions.emplace(key, std::move(*version));
  }
  return versions;
}

}  // namespace vrn::web::handler::json
