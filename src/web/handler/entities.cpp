/*
 * Looks up the filters' entries by their typed keys and copies them into one ContextEntities,
 * which also keeps the request's address. Nothing is reported while gathering: a handler tests the
 * fields it needs and calls Err(), which builds its answer from the request as it is at that
 * moment.
 */
#include "web/handler/entities.h"

#include <variant>

#include "web/middleware/filter_faults.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler {

namespace mw = web::middleware;

namespace {

// A copy of the entry's value; an empty one when the key has no entry.
template <class T>
T entry(const platform::http::Request& r, const platform::http::ContextKey<T>& key) {
  const T* value = r.Value(key);
  return value != nullptr ? *value : T{};
}

// The lambda is instantiated for each kind the variant can hold, so every kind must be a pointer
// to something with a Name.
domain::id::ActorID containerID(const mw::ContainerEntry& container) {
  return std::visit([](const auto& p) { return p ? domain::id::ActorID(p->Name) : domain::id::ActorID(); }, container);
}

}  // namespace

ContextEntities GetContextEntities(const platform::http::Request& r) {
  ContextEntities e(r);
  e.Case = entry(r, mw::TestCaseKey());
  e.Sequence = entry(r, mw::TestSequenceKey());
  if (const mw::ProtocolEntry* protocol = r.Value(mw::ProtocolKey())) {
    if (const auto* p = std::get_if<std::shared_ptr<domain::test::CaseExecutionProtocol>>(protocol)) {
      e.CaseProtocol = *p;
    } else {
      // Any kind other than a case protocol lands here; a third kind in ProtocolEntry would make
      // std::get throw.
      e.SequenceProtocol = std::get<std::shared_ptr<domain::test::SequenceExecutionProtocol>>(*protocol);
    }
  }
  e.Project = entry(r, mw::ProjectKey());
  e.User = entry(r, mw::UserKey());
  if (const mw::ContainerEntry* container = r.Value(mw::ContainerKey())) e.ContainerID = containerID(*container);
  return e;
}

errors::HandlerError ContextEntities::Err() const { return InvalidRequest(*request_); }

errors::HandlerError InvalidRequest(const platform::http::Request& r) {
  // The log keeps the order of these calls: the text, the dump, then the stack trace.
  return mw::MarkSignInNeeded(errors::DefaultError(500), r)
      .WithLog("error retrieving the entities of the context")
      .WithRequestDump(r)
      .WithStackTrace(1)
      .Finish();
}

}  // namespace vrn::web::handler
