// A project's long lists over real HTTP: they go out whole from the
// server's spool, with their length, alike to every kind of client.

#include <gtest/gtest.h>

#include <string>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/timeutil/time.h"
#include "server.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/protocols.h"

namespace vrn::server {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using platform::testutil::ParseAnswer;

using LongLists = Server;

// The case Login of Shop with 60 protocols of a long comment each: far more
// than a streamed answer keeps in memory.
void addLongProtocolList() {
  const ProjectID shop{ActorID("alice"), "Shop"};
  test::Case login =
      test::NewTestCase("Login", "Sign in", {}, {}, {}, domain::duration::NewDuration(0, 1, 0), shop);
  store::CasesSQL(store::engine()).Add(login);
  const store::ProtocolsSQL protocols(store::engine());
  for (int i = 0; i < 60; ++i) {
    test::CaseExecutionProtocol p;
    p.TestVersion = domain::id::TestVersionID(login.ID(), 1);
    p.ProtocolNr = i + 1;
    p.SUTVersion = "1.0";
    p.SUTVariant = "linux";
    p.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, i, 0);
    p.UserName = "alice";
    p.Comment = std::string(1000, static_cast<char>('a' + i % 26));
    p.Result = test::Pass;
    protocols.AddCaseProtocol(p, login.TestCaseVersions.at(0));
  }
}

TEST_F(LongLists, ALongListGoesOutWholeWithItsLengthToEveryClient) {
  addLongProtocolList();
  for (const std::string target : {"/alice/Shop/protocols/testcases/", "/alice/Shop/protocols/testcases/Login"}) {
    SCOPED_TRACE(target);
    const auto got = ParseAnswer(SendRaw("GET " + target + " HTTP/1.1"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(got->Header("transfer-encoding"), "");
    EXPECT_EQ(got->Header("content-length"), std::to_string(got->body.size()));
    EXPECT_GT(got->body.size(), std::size_t{60'000});
    EXPECT_EQ(got->body.front(), '[');
    EXPECT_EQ(got->body.back(), ']');

    const auto head = ParseAnswer(SendRaw("HEAD " + target + " HTTP/1.1"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Header("content-length"), std::to_string(got->body.size()));
    EXPECT_EQ(head->body, "");

    const auto old = ParseAnswer(platform::testutil::RawExchange(Port(), "GET " + target + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 200);
    EXPECT_EQ(old->Header("content-length"), std::to_string(got->body.size()));
    EXPECT_TRUE(old->body == got->body);
  }
}

}  // namespace
}  // namespace vrn::server
