/*
 * Pins what a test may take for granted about the shared records: the sequence's JSON text
 * survives a round trip, the three projects grant rights by role and visibility, and the tests,
 * protocols and empty context hold the expected values. The records are constants that the tests
 * only read, so no state changes between them and they need no order.
 */
#include "web/handler/testing_dummydata.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "domain/duration/duration.h"
#include "domain/visibility/visibility.h"
#include "platform/jsonform/jsonform.h"
#include "web/handler/testing_helper.h"

namespace vrn::web::handler {
namespace {

using domain::project::Permissions;

// The text is one JSON value and a newline, escaped to sit in a page, and
// reads back as the sequence it was written from.
TEST(HandlerFixtures, TheSequenceAsJSON) {
  const std::string& text = DummyTestSequenceJSON;
  ASSERT_TRUE(text.ends_with("}\n")) << text;
  // The first newline found is the last character, so there is no other one in the text.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_NE(text.find(R"("Name":"test-sequence-1")"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("<>&"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(login \u0026 password)"), std::string::npos) << text;
  const auto read = platform::jsonform::Read<domain::test::Sequence>(text);
  // Compared as text after reading and writing again, which also catches a field that is lost or
  // written in another order.
  EXPECT_EQ(platform::jsonform::Write(read) + "\n", text);
}

// The projects' only member holds every flag through the role Owner, in
// every visibility; another user may display the public one alone.
TEST(HandlerFixtures, TheProjectsGrantTheirMember) {
  Permissions all;
  // The Owner is measured against the table's entry for Supervisor, so the two roles have to grant
  // the same flags for the rows below to pass.
  all = DummyRoles.at(domain::project::RoleName("Supervisor")).Permissions;
  struct Row {
    const domain::project::Project* project;
    domain::visibility::Visibility visibility;
    bool hasToken;
    bool othersDisplay;
  };
  for (const Row& row : std::vector<Row>{{&DummyProject, domain::visibility::Public, true, true},
                                         {&DummyProjectInternal, domain::visibility::Internal, false, true},
                                         {&DummyProjectPrivate, domain::visibility::Private, false, false}}) {
    SCOPED_TRACE(row.visibility);
    const auto& p = *row.project;
    EXPECT_EQ(p.Visibility, row.visibility);
    EXPECT_EQ(!p.Token.empty(), row.hasToken);
    EXPECT_EQ(p.Versions().size(), 3u);
    EXPECT_EQ(p.GetPermissions(&DummyUser), all);
    const Permissions other = p.GetPermissions(&DummyUserUnauthorized);
    // Expected true for the public and the internal project and false for the private one, while
    // Execute stays false in all three.
    EXPECT_EQ(other.DisplayProject, row.othersDisplay);
    EXPECT_FALSE(other.Execute);
  }
}

TEST(HandlerFixtures, TheTestsAndProtocols) {
  EXPECT_EQ(DummyTestCase.ID(), domain::id::TestID(DummyProject.ID(), "Test Case 1", true));
  EXPECT_EQ(DummyTestCase.TestCaseVersions.front().Steps.size(), 3u);
  // Compared with the project's own map, so the two records cannot drift apart.
  EXPECT_EQ(DummyTestCaseWithVersions.TestCaseVersions.front().Versions, DummyProject.Versions());
  ASSERT_EQ(DummyTestSequence.SequenceVersions.size(), 1u);
  EXPECT_EQ(DummyTestSequence.SequenceVersions.front().Cases.size(), 2u);
  EXPECT_EQ(DummyCaseProtocol.Result, domain::test::Fail);
  EXPECT_EQ(DummyCaseProtocol.GetNeededTime(), domain::duration::NewDuration(0, 20, 0));
  EXPECT_EQ(DummySequenceProtocol.CaseExecutionProtocols.size(), 2u);
}

TEST(HandlerFixtures, TheEmptyContextHoldsNothing) {
  EXPECT_EQ(DummyContext.Value("user"), nullptr);
  EXPECT_EQ(DummyContext.Value(""), nullptr);
  EXPECT_EQ(DummyContext.Err(), nullptr);
  const auto [deadline, has] = DummyContext.Deadline();
  EXPECT_TRUE(deadline.IsZero());
  EXPECT_FALSE(has);
  // Only valid() may be asked here: waiting on a future without a shared state is undefined.
  EXPECT_FALSE(DummyContext.Done().valid());
  EXPECT_TRUE(NoParams.Items().empty());
  EXPECT_STREQ(ErrTest.what(), "error was injected by a test to check reaction");
}

}  // namespace
}  // namespace vrn::web::handler
