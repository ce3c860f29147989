// A project's long lists over real HTTP: they go out as they are made,
// with the bytes of the whole list, to every kind of client.

#include <gtest/gtest.h>

#include <algorithm>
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

// A long list goes out as it is made: in chunks to an HTTP/1.1 client,
// ended by the last chunk, and to an HTTP/1.0 one, which takes no chunks,
// with the same bytes, ended by the close; a HEAD has the GET's head and no
// body. A short list goes out whole with its length.
TEST_F(LongLists, ALongListGoesOutInChunksOrUntilTheCloseAndAShortOneWithItsLength) {
  addLongProtocolList();
  for (const std::string target : {"/alice/Shop/protocols/testcases/", "/alice/Shop/protocols/testcases/Login"}) {
    SCOPED_TRACE(target);
    const std::string raw = SendRaw("GET " + target + " HTTP/1.1");
    const auto got = ParseAnswer(raw);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(got->Header("transfer-encoding"), "chunked");
    EXPECT_EQ(got->Header("content-length"), "");
    EXPECT_TRUE(raw.ends_with("]\r\n0\r\n\r\n")) << raw.substr(raw.size() - std::min<std::size_t>(raw.size(), 40));
    EXPECT_GT(got->body.size(), std::size_t{60'000});
    EXPECT_EQ(got->body.front(), '[');
    EXPECT_EQ(got->body.back(), ']');

    const std::string rawHead = SendRaw("HEAD " + target + " HTTP/1.1");
    const auto head = ParseAnswer(rawHead);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(head->Header("transfer-encoding"), "chunked");
    EXPECT_EQ(head->Header("content-length"), "");
    EXPECT_TRUE(rawHead.ends_with("\r\n\r\n") && rawHead.find("\r\n\r\n") == rawHead.size() - 4) << rawHead;

    const auto old = ParseAnswer(platform::testutil::RawExchange(Port(), "GET " + target + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 200);
    EXPECT_EQ(old->Header("content-length"), "");
    EXPECT_EQ(old->Header("transfer-encoding"), "");
    EXPECT_EQ(old->body.size(), got->body.size());
    EXPECT_TRUE(old->body == got->body);
  }

  const auto shortList = ParseAnswer(SendRaw("GET /alice/Shop/testcases/json HTTP/1.1"));
  ASSERT_TRUE(shortList);
  EXPECT_EQ(shortList->status, 200);
  EXPECT_EQ(shortList->Header("transfer-encoding"), "");
  EXPECT_EQ(shortList->Header("content-length"), std::to_string(shortList->body.size()));
  EXPECT_EQ(shortList->body.front(), '[');
}

}  // namespace
}  // namespace vrn::server
