#pragma once
// Fixed records for the tests of handlers: a user and a membership, a role
// table, three projects, two test cases, a test sequence with its JSON text,
// a case protocol and a sequence protocol. They are built when a program
// that uses them starts and never change; no handler reads them, and the
// server does not link them.
//
// Row ids stay 0, and the identifiers inside the test versions stay empty
// where nothing names them: none of these records was ever stored.

#include <map>
#include <string>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"

namespace vrn::web::handler {

// "acc_name", shown in public, no administrator.
extern const domain::user::User DummyUser;
// DummyUser as the role "Owner".
extern const domain::project::UserMembership DummyMembership;
// Owner, Supervisor, Manager and Tester.
extern const std::map<domain::project::RoleName, domain::project::Role> DummyRoles;
// A public project with three SUT versions named after web browsers, a
// placeholder token, DummyUser as its only member and DummyRoles; the other
// two are the same but internal and private, without a token.
extern const domain::project::Project DummyProject;
extern const domain::project::Project DummyProjectInternal;
extern const domain::project::Project DummyProjectPrivate;
// "Test Case 1" of DummyProject: one version with a precondition and three
// steps, applying to no SUT version.
extern const domain::test::Case DummyTestCase;
// Another "Test Case 1" of DummyProject, whose one version (numbered 0) has
// no precondition and applies to DummyProject's SUT versions.
extern const domain::test::Case DummyTestCaseWithVersions;
// A second user, "unauthorized".
extern const domain::user::User DummyUserUnauthorized;
// "test-sequence-1": one version of two copies of DummyTestCase.
extern const domain::test::Sequence DummyTestSequence;
// DummyTestSequence in the records' JSON form ("<", ">" and "&" escaped),
// followed by one newline.
extern const std::string DummyTestSequenceJSON;
// A failed run of three steps, and a sequence run that lists two empty ids.
extern const domain::test::CaseExecutionProtocol DummyCaseProtocol;
extern const domain::test::SequenceExecutionProtocol DummySequenceProtocol;

}  // namespace vrn::web::handler
