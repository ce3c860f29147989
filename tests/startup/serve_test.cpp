// A good start: the base path, then "Listening on", then HTTP on that address.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vrn::startup {
namespace {

using platform::testutil::FreePort;
using platform::testutil::Request;
using platform::testutil::WaitForPort;
using Serve = Vrn;

TEST_F(Serve, SaysWhereItListensAndAnswers) {
  const int port = FreePort();
  const auto vrn = Start({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", port)});
  EXPECT_EQ(withoutTimes(vrn->Stderr()), fmt::format("Using '{}' as base path.\n{}Listening on :{}\n", Dir().string(),
                                                    databaseLines(Dir() / "data", kShippedMigrations), port));
  ASSERT_TRUE(WaitForPort(port));
  const auto answer = Request(port, "GET", "/explore");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 301);
  EXPECT_EQ(answer->Header("location"), "/explore/");
}

TEST_F(Serve, InDebugModeLinesAfterLoadingNameTheirSource) {
  const int port = FreePort();
  const auto vrn = Start({"--config-path=" + Write("empty.ini", ""), "-debug", fmt::format("-port={}", port)});
  const std::regex lines(fmt::format(R"(\d{{4}}/\d\d/\d\d \d\d:\d\d:\d\d Using '{}' as base path\.
(\d{{4}}/\d\d/\d\d \d\d:\d\d:\d\d /\S+\.cpp:\d+: .*
)+\d{{4}}/\d\d/\d\d \d\d:\d\d:\d\d /\S+/cmd/vrn/main\.cpp:\d+: Listening on :{}
)",
                                     Dir().string(), port));
  EXPECT_TRUE(std::regex_match(vrn->Stderr(), lines)) << vrn->Stderr();
}

TEST_F(Serve, ATakenPortEndsTheProcess) {
  const int port = FreePort();
  PortTaker taken(port);
  const Finished f = Run({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", port)});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.log, fmt::format("Using '{0}' as base path.\n{2}Listening on :{1}\n"
                               "ListenAndServe error: listen tcp :{1}: Address already in use\n",
                               Dir().string(), port, databaseLines(Dir() / "data", kShippedMigrations)));
}

// Sessions are signed with a key of fresh random bytes; with none to be had
// there is nothing safe to sign with, so vrn must not serve at all.
TEST_F(Serve, WithoutRandomBytesForTheSessionKeyStartUpEnds) {
  // The system's random generator, made to fail: OpenSSL cannot set up a generator that does not exist.
  const std::string conf = Write("no-random.cnf",
                                 "openssl_conf = init\n[init]\nrandom = random\n[random]\nrandom = NO-SUCH-GENERATOR\n");
  const Finished f = Run({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", FreePort())},
                         {{"OPENSSL_CONF", conf}});
  EXPECT_EQ(f.status, 1);
  const std::string head =
      fmt::format("Using '{}' as base path.\n{}no random bytes for a signing key: ", Dir().string(),
                  databaseLines(Dir() / "data", kShippedMigrations));
  EXPECT_TRUE(f.log.starts_with(head)) << f.log;
  EXPECT_EQ(f.log.find("Listening on"), std::string::npos) << f.log;
}

TEST_F(Serve, NeverLogsTheMailPassword) {
  const std::string ini = Write("secret.ini", "smtp-password = hunter2\n");
  const auto vrn =
      Start({"--config-path=" + ini, "-debug", "--smtp-password=swordfish", fmt::format("--port={}", FreePort())});
  const std::string log = vrn->Stderr();
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
  EXPECT_EQ(log.find("swordfish"), std::string::npos) << log;
}

}  // namespace
}  // namespace vrn::startup
