#pragma once
// The request filters that run ahead of the handlers. Auth puts the signed-in
// user into the request context; each entity loader reads one route
// parameter, loads the object it names and puts it into the context under
// its key (keys.h), or answers the request with a handler error and stops
// the chain. Each loader relies on the entry of the one before it:
//
//   Auth → Container → Project → Testcase → CaseProtocol
//                              → TestSequence → SequenceProtocol
//
// Answers: a container that is neither a user nor a group 400; a project,
// case, sequence or protocol that does not exist 404; but a case or
// sequence, known or not, of a project that shows the caller nothing (a
// visitor of one that is not public, a non-member of a private one) 403,
// before it is looked up; a failing store or a
// missing entry of an earlier loader 500 "We are sorry :/"; a route without
// the loader's parameter 500 "We couldn't handle your request."; a protocol
// number that is no decimal integer the generic 500 of errors::Handle.
//
// The filters hold only their store interfaces and keep nothing between
// requests. Every request gets its own freshly loaded objects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/router/chain.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::middleware {

// Adds "user": the signed-in user, or null for a visitor; the answer to a
// signed-in user counts as "user <name>" (http::Answer::CountAs). A session that
// cannot be read is answered 400 "Invalid cookie!", and the cookie is
// expired so that the browser is not locked out. A null handler aborts.
platform::router::Filter Auth(std::shared_ptr<const SessionHandler> sessions);

// Marks the answer as one that no cache may keep ("Cache-Control:
// no-store") when it depends on who asks or shows what not everyone may
// see: every answer to the signed-in user of the request's context, and
// every one about a project of the context that is not public. A browser
// then shows none of them from its cache once its user has signed out, not
// even with its Back button. The Project loader marks the answers about a
// project that is not public, or not there, itself; whoever resets an
// answer (the router's failure handler) marks it again.
void MarkPrivate(platform::http::Answer& w, const platform::http::Request& r);

// Keeps every cache from storing the answer, as MarkPrivate does.
void NoStore(platform::http::Answer& w);

// MarkPrivate for every request it passes; runs after Auth.
platform::router::Filter PrivateAnswers();

// Adds "container" from the parameter "container": the user of that name,
// else the group; the user is looked up first.
platform::router::Filter Container(std::shared_ptr<const UserRetriever> users,
                                   std::shared_ptr<const GroupRetriever> groups);

// Adds "project" from the parameter "project" within the container. Every
// answer about a project that is not public, and the 404 for one that does
// not exist, which must read alike, is marked private (MarkPrivate).
platform::router::Filter Project(std::shared_ptr<const ProjectStore> projects);

// Adds "testcase" from the parameter "testcase" within the project.
platform::router::Filter Testcase(std::shared_ptr<const TestCaseStore> cases);

// Adds the sequence key's entry from the parameter "testsequence" within the project.
platform::router::Filter TestSequence(std::shared_ptr<const TestSequenceStore> sequences);

// The loaders of the routes of a run: as Testcase and TestSequence, but a
// posted row id ("caseRow", "sequenceRow": the test the run's pages were
// made for) names the test instead of the parameter, within the project,
// so that a run is saved to the test it was started on also when the test
// was renamed meanwhile, or another took its old name.
platform::router::Filter RunTestcase(std::shared_ptr<const TestCaseRowStore> cases);
platform::router::Filter RunTestSequence(std::shared_ptr<const TestSequenceRowStore> sequences);

// The row id that a run posts for its test in that field; nullopt when
// there is none that reads as a row id.
std::optional<int64_t> PostedTestRow(const platform::http::Request& r, std::string_view field);

// Adds "protocol": a copy of the first protocol of the case (of any of its
// versions) whose number is the parameter "protocol".
platform::router::Filter CaseProtocol(std::shared_ptr<const CaseProtocolStore> protocols);

// The same for the sequence.
platform::router::Filter SequenceProtocol(std::shared_ptr<const SequenceProtocolStore> protocols);

}  // namespace vrn::web::middleware
