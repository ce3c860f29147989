/*
 * Loads one execution protocol of the case or sequence that an earlier filter put into the
 * context, and stores it for the handler. The two public filters differ only in the context key,
 * the word for log texts and the store call; protocolLoader does the rest. The path's text is
 * parsed to a number, the store is asked for that number of the test, and next is called only with
 * a protocol in the context.
 */
#include <fmt/format.h>

#include <optional>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/middleware/filter_faults.h"
#include "web/middleware/filters.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

namespace {

using platform::http::Answer;
using platform::http::ContextKey;
using platform::http::Handler;
using platform::http::Request;

// The number is the path's own text, not the parsed value, so this answer also serves a text that
// could not be parsed.
void respondNoProtocol(Answer& w, const Request& r, std::string_view number, std::string_view kind,
                       const domain::id::TestID& id) {
  errors::ConstructStd(404, "The protocol you requestsed doesn't exist",
                       "It seems that you requested a protocol that doesn't exist anymore or has never existed", &r)
      .WithLogf("Client request non-existent protocol {} for {} {}.", number, kind, id.DebugString())
      .WithStackTrace(1)
      .Respond(w);
}

// A loader of the protocol of the test under testKey; `kind` names the test
// in log texts ("case", "sequence") and `fetch` reads the test's protocol of
// a number.
template <class Protocol, class Test, class Fetch>
platform::router::Filter protocolLoader(const ContextKey<std::shared_ptr<Test>>& testKey, std::string_view kind,
                                        Fetch fetch) {
  // The key is held by reference and must outlive the filter; fetch is copied and with it the
  // shared ownership of the store.
  return [&testKey, kind, fetch](Answer& w, Request& r, const Handler& next) {
    const auto param = RouteParam(w, r, "protocol");
    if (!param) return;
    const std::shared_ptr<Test>* test = r.Value(testKey);
    // Without a test in the context there is no id to search under: the matching case or sequence
    // loader has to run first.
    if (test == nullptr || *test == nullptr) {
      return RespondInternalError(w, r, fmt::format("Given {0} is not a {0}, but <{1}>", kind, EntryText(test)),
                                  nullptr);
    }
    const domain::id::TestID id = (*test)->ID();
    // A text that is no number names no protocol, as an unknown number does.
    const auto number = platform::text::ParseInt32(*param);
    if (!number) return respondNoProtocol(w, r, *param, kind, id);
    std::exception_ptr failure;
    auto found = Attempt<std::optional<Protocol>>([&] { return fetch(id, *number); }, failure);
    // Tested before the empty result, so that a failing store is not taken for a missing protocol.
    if (failure) return errors::Handle(failure, w, r);
    if (!found) return respondNoProtocol(w, r, *param, kind, id);
    // The variant's alternative records whether it is a case's or a sequence's protocol.
    AddToContext(r, ProtocolKey(), ProtocolEntry(std::make_shared<Protocol>(std::move(*found))));
    next(w, r);
  };
}

}  // namespace

platform::router::Filter CaseProtocol(std::shared_ptr<const CaseProtocolStore> protocols) {
  return protocolLoader<domain::test::CaseExecutionProtocol>(
      TestCaseKey(), "case",
      [protocols](const domain::id::TestID& id, int nr) { return protocols->FindCaseExecutionProtocol(id, nr); });
}

platform::router::Filter SequenceProtocol(std::shared_ptr<const SequenceProtocolStore> protocols) {
  return protocolLoader<domain::test::SequenceExecutionProtocol>(
      TestSequenceKey(), "sequence",
      [protocols](const domain::id::TestID& id, int nr) { return protocols->FindSequenceExecutionProtocol(id, nr); });
}

}  // namespace vrn::web::middleware
