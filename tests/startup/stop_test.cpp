// A stop signal (SIGTERM from a service manager, SIGINT from Ctrl-C) stops
// vrn cleanly: it ends with status 0 once the connections are closed, and
// the database is closed with them, so that its write-ahead log goes back
// into the database file instead of lying beside it, at its largest size,
// until the next start.

#include "vrn.h"

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vrn::startup {
namespace {

namespace fs = std::filesystem;
using platform::testutil::ConnectLoopback;
using platform::testutil::FreePort;
using platform::testutil::Request;
using platform::testutil::WaitForPort;
using Stop = Vrn;

TEST_F(Stop, ASignalStopsTheServerAndClosesTheDatabase) {
  struct Case {
    int signal;
    std::string name;
  };
  for (const auto& c : std::vector<Case>{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(c.name);
    const fs::path data = Dir() / ("data-" + c.name);
    const int port = FreePort();
    const std::vector<std::string> args{"--config-path=" + Write("empty.ini", ""), "--data-dir=" + data.string(),
                                        fmt::format("--port={}", port)};
    const auto vrn = Start(args);
    ASSERT_TRUE(WaitForPort(port));
    ASSERT_TRUE(fs::exists(data / "vrn.db-wal"));  // the migrations' writes
    // A client that keeps its connection open without asking anything
    // does not hold the stop.
    const int idle = ConnectLoopback(port);
    ASSERT_EQ(Request(port, "GET", "/explore")->status, 301);
    ASSERT_EQ(::kill(vrn->Pid(), c.signal), 0);
    EXPECT_EQ(vrn->Wait(), 0);
    ::close(idle);
    EXPECT_TRUE(withoutTimes(vrn->Stderr()).ends_with(fmt::format("Listening on :{}\n{}: stopping\n", port, c.name)))
        << vrn->Stderr();
    EXPECT_FALSE(fs::exists(data / "vrn.db-wal"));
    // What was written is all in the database file.
    const auto again = Start(args);
    EXPECT_EQ(withoutTimes(again->Stderr()),
              fmt::format("Using '{}' as base path.\n{}Listening on :{}\n", Dir().string(), databaseLines(data, 0), port));
  }
}

}  // namespace
}  // namespace vrn::startup
