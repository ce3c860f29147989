#include "web/handler/texts.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "web/errors/errors.h"
#include "web/util/markdown.h"

namespace vrn::web::handler {

namespace http = platform::http;
namespace test = domain::test;

namespace {

std::string named(std::string_view what, std::string_view of) {
  return of.empty() ? std::string(what) : fmt::format("{} {}", what, of);
}

void refusePreconditions(const http::Request& r, const std::vector<test::Precondition>& preconditions,
                         std::string_view of, std::source_location caller) {
  for (std::size_t i = 0; i < preconditions.size(); ++i) {
    RefuseLongText(r, named(fmt::format("Precondition {}", i + 1), of), preconditions[i].Content, caller);
  }
}

}  // namespace

errors::HandlerError TextTooLong(const http::Request& r, std::string_view what, std::size_t bytes,
                                 std::source_location caller) {
  constexpr std::size_t kMax = util::kMaxMarkdownBytes;
  return errors::ConstructStd(413, "Text too long",
                              fmt::format("{} is too long: it holds {} bytes, and a text may hold at most {} ({} KiB). "
                                          "Please shorten it.",
                                          what, bytes, kMax, kMax >> 10),
                              &r)
      .WithLogf("The client sent {} bytes, beyond the cap of {} of a text: {}.", bytes, kMax, what)
      .WithStackTrace(2, caller)
      .Finish();
}

void RefuseLongText(const http::Request& r, std::string_view what, std::string_view text, std::source_location caller) {
  if (text.size() > util::kMaxMarkdownBytes) throw TextTooLong(r, what, text.size(), caller);
}

void RefuseLongTexts(const http::Request& r, const test::CaseVersion& v, std::string_view of,
                     std::source_location caller) {
  RefuseLongText(r, named("The description", of), v.Description, caller);
  refusePreconditions(r, v.Preconditions, of, caller);
  for (std::size_t i = 0; i < v.Steps.size(); ++i) {
    RefuseLongText(r, named(fmt::format("The action of step {}", i + 1), of), v.Steps[i].Action, caller);
    RefuseLongText(r, named(fmt::format("The expected result of step {}", i + 1), of), v.Steps[i].ExpectedResult,
                   caller);
  }
}

void RefuseLongTexts(const http::Request& r, const test::SequenceVersion& v, std::string_view of,
                     std::source_location caller) {
  RefuseLongText(r, named("The description", of), v.Description, caller);
  refusePreconditions(r, v.Preconditions, of, caller);
}

void RefuseLongTexts(const http::Request& r, const test::CaseExecutionProtocol& p, std::source_location caller) {
  RefuseLongText(r, "The comment on the run", p.Comment, caller);
  for (std::size_t i = 0; i < p.StepProtocols.size(); ++i) {
    RefuseLongText(r, fmt::format("The observed behaviour of step {}", i + 1), p.StepProtocols[i].ObservedBehavior,
                   caller);
    RefuseLongText(r, fmt::format("The comment on step {}", i + 1), p.StepProtocols[i].Comment, caller);
  }
}

}  // namespace vrn::web::handler
