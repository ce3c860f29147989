/*
 * Hands out one typed key per kind of entry in a request's context. Each key is a function-local
 * static, built once on the first call and living until the program ends, so a filter may hold a
 * reference to it across requests.
 */
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

using platform::http::ContextKey;

const ContextKey<UserEntry>& UserKey() {
  static const ContextKey<UserEntry> key("user");
  return key;
}

const ContextKey<ContainerEntry>& ContainerKey() {
  static const ContextKey<ContainerEntry> key("container");
  return key;
}

const ContextKey<ProjectEntry>& ProjectKey() {
  static const ContextKey<ProjectEntry> key("project");
  return key;
}

const ContextKey<CaseEntry>& TestCaseKey() {
  static const ContextKey<CaseEntry> key("testcase");
  return key;
}

const ContextKey<SequenceEntry>& TestSequenceKey() {
  static const ContextKey<SequenceEntry> key("testsequence");
  return key;
}

const ContextKey<ProtocolEntry>& ProtocolKey() {
  static const ContextKey<ProtocolEntry> key("protocol");
  return key;
}

}  // namespace vrn::web::middleware
