#pragma once
// The objects that the request filters loaded for a request, gathered for
// the handler, and the answer for a handler that misses one of them.

#include <memory>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::handler {

// The references point at the objects loaded for this request alone: a
// handler may change them. An empty reference: the request has no such
// entry (or, for User, the request comes from a visitor). Valid while the
// request is.
class ContextEntities {
 public:
  std::shared_ptr<domain::user::User> User;
  domain::id::ActorID ContainerID;  // the name of the path's user or group; empty without one
  std::shared_ptr<domain::project::Project> Project;
  std::shared_ptr<domain::test::Case> Case;
  std::shared_ptr<domain::test::Sequence> Sequence;
  std::shared_ptr<domain::test::CaseExecutionProtocol> CaseProtocol;
  std::shared_ptr<domain::test::SequenceExecutionProtocol> SequenceProtocol;

  // The answer for an entity the handler needs and does not find here:
  // InvalidRequest of the request. Made only when asked for, since its log
  // carries a dump of the whole request.
  errors::HandlerError Err() const;

 private:
  friend ContextEntities GetContextEntities(const platform::http::Request& r);
  explicit ContextEntities(const platform::http::Request& r) : request_(&r) {}

  const platform::http::Request* request_;
};

// Reads the entries of the request context; an entry that is absent or
// holds no object leaves its field empty. Never fails.
ContextEntities GetContextEntities(const platform::http::Request& r);

// 500 with an empty body: the request lacks an entity its handler needs.
// Without a signed-in user it carries "signInNeeded: true" (see
// web/middleware/filter_faults.h): for the routes whose loaders find every other
// entity, that is what it lacks.
errors::HandlerError InvalidRequest(const platform::http::Request& r);

}  // namespace vrn::web::handler
