#include "web/handler/execution/form.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/jsonform/jsonform.h"
#include "web/errors/errors.h"
#include "web/handler/execution/execution.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;

namespace {

template <class T>
T readField(const http::Request& r, std::string_view field) {
  const std::string text = r.FormValue(field).value_or("");
  if (text.empty()) refuseField(r, field, "it is missing");
  try {
    return platform::jsonform::Read<T>(text);
  } catch (const std::exception& e) {
    refuseField(r, field, e.what());
  }
}

}  // namespace

void refuseField(const http::Request& r, std::string_view field, std::string_view why, std::source_location at) {
  throw errors::ConstructStd(400, "Invalid execution data.",
                             errors::WithIssueTrackerLink(fmt::format(
                                 "The field {} sent by your client cannot be used: {}. If you believe this is a "
                                 "bug please contact us via our ",
                                 field, why)),
                             &r)
      .WithLogf("Client sent an unusable {}: {}", field, why)
      .WithStackTrace(2, at)
      .WithRequestDump(r)
      .Finish();
}

void refuseForeignPreconditions(const http::Request& r, std::string_view field,
                                const std::vector<domain::test::PreconditionResult>& results,
                                const std::vector<domain::test::Precondition>& own) {
  for (const auto& result : results) {
    const bool known = std::any_of(own.begin(), own.end(), [&](const domain::test::Precondition& pre) {
      return pre.Id == result.Precondition.Id;
    });
    if (!known) refuseField(r, field, fmt::format("{} is no precondition of this version", result.Precondition.Id));
  }
}

int getFormValueInt(const http::Request& r, std::string_view key) {
  const std::string text = r.FormValue(key).value_or("");
  if (text.empty()) return -2;
  return StringToInt(text);
}

bool inSequence(const http::Request& r) { return r.FormValue("isInSequenceExecution").value_or("") == "true"; }

domain::duration::Duration getCurrentDuration(const http::Request& r) {
  return readField<domain::duration::Duration>(r, "duration");
}

domain::test::CaseExecutionProtocol readCaseProtocol(const http::Request& r) {
  return readField<domain::test::CaseExecutionProtocol>(r, "caseProtocol");
}

std::optional<domain::test::SequenceExecutionProtocol> GetCurrentSequenceProtocol(const http::Request& r) {
  if (r.FormValue("seqProtocol").value_or("").empty()) return std::nullopt;
  return readField<domain::test::SequenceExecutionProtocol>(r, "seqProtocol");
}

}  // namespace vrn::web::handler::execution
