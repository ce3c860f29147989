#pragma once
// What the request filters need of the session store and the stores. Each
// interface is met by one store (through an adapter of the route table) and
// by fakes in tests. A getter answers nullopt when the object does not
// exist; every failure is an exception.

#include <cstdint>
#include <optional>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"

namespace vrn::web::middleware {

// The signed-in user of a request, from its session cookie.
class SessionHandler {
 public:
  virtual ~SessionHandler() = default;
  // nullopt for a visitor; throws when the cookie cannot be read or names a
  // user who cannot be loaded.
  virtual std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const = 0;
  // Writes an empty, expired session cookie, so that a browser drops one
  // that could not be read.
  virtual void Expire(platform::http::Answer& answer) const = 0;
};

class UserRetriever {
 public:
  virtual ~UserRetriever() = default;
  virtual std::optional<domain::user::User> Get(const domain::id::ActorID& id) const = 0;
};

class GroupRetriever {
 public:
  virtual ~GroupRetriever() = default;
  virtual std::optional<domain::group::Group> Get(const domain::id::ActorID& id) const = 0;
};

class ProjectStore {
 public:
  virtual ~ProjectStore() = default;
  virtual std::optional<domain::project::Project> Get(const domain::id::ProjectID& id) const = 0;
};

class TestCaseStore {
 public:
  virtual ~TestCaseStore() = default;
  virtual std::optional<domain::test::Case> Get(const domain::id::TestID& id) const = 0;
};

class TestSequenceStore {
 public:
  virtual ~TestSequenceStore() = default;
  virtual std::optional<domain::test::Sequence> Get(const domain::id::TestID& id) const = 0;
};

// The pages of a run name their test by row id as well as by name, so that
// a run goes on when its test is renamed meanwhile: these stores also find
// a test by its row id, within the project.
class TestCaseRowStore : public TestCaseStore {
 public:
  virtual std::optional<domain::test::Case> GetByRow(const domain::id::ProjectID& project, int64_t row) const = 0;
};

class TestSequenceRowStore : public TestSequenceStore {
 public:
  virtual std::optional<domain::test::Sequence> GetByRow(const domain::id::ProjectID& project,
                                                         int64_t row) const = 0;
};

// A protocol's number is unique among its test's protocols, of all the
// test's versions: the one protocol of that number is read, never the
// test's whole history.
class CaseProtocolStore {
 public:
  virtual ~CaseProtocolStore() = default;
  // nullopt when the case, or its protocol of that number, is not stored.
  virtual std::optional<domain::test::CaseExecutionProtocol> FindCaseExecutionProtocol(
      const domain::id::TestID& test, int protocolNr) const = 0;
};

class SequenceProtocolStore {
 public:
  virtual ~SequenceProtocolStore() = default;
  virtual std::optional<domain::test::SequenceExecutionProtocol> FindSequenceExecutionProtocol(
      const domain::id::TestID& test, int protocolNr) const = 0;
};

}  // namespace vrn::web::middleware
