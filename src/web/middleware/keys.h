#pragma once
// The entries that the request filters put into a request's context, and the
// typed keys under which they stand. Every key is its own kind: a key made
// elsewhere with the same name never finds these entries.

#include <memory>
#include <variant>

#include "domain/group/group.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/request.h"

namespace vrn::web::middleware {

// The signed-in user; null for a visitor.
using UserEntry = std::shared_ptr<domain::user::User>;
// The user, or else the group, that the path's container names.
using ContainerEntry = std::variant<std::shared_ptr<domain::user::User>, std::shared_ptr<domain::group::Group>>;
using ProjectEntry = std::shared_ptr<domain::project::Project>;
using CaseEntry = std::shared_ptr<domain::test::Case>;
using SequenceEntry = std::shared_ptr<domain::test::Sequence>;
// A copy of the protocol with the requested number.
using ProtocolEntry = std::variant<std::shared_ptr<domain::test::CaseExecutionProtocol>,
                                   std::shared_ptr<domain::test::SequenceExecutionProtocol>>;

const platform::http::ContextKey<UserEntry>& UserKey();            // "user"
const platform::http::ContextKey<ContainerEntry>& ContainerKey();  // "container"
const platform::http::ContextKey<ProjectEntry>& ProjectKey();      // "project"
const platform::http::ContextKey<CaseEntry>& TestCaseKey();        // "testcase"
const platform::http::ContextKey<SequenceEntry>& TestSequenceKey();  // "testsequence"
const platform::http::ContextKey<ProtocolEntry>& ProtocolKey();    // "protocol"

// Puts the value into the request's context in place, over an earlier value
// of the same key, so every later filter and the handler see it.
template <typename T>
void AddToContext(platform::http::Request& r, const platform::http::ContextKey<T>& key, T value) {
  r.SetValue(key, std::move(value));
}

}  // namespace vrn::web::middleware
