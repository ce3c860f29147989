// A stop signal (SIGTERM from a service manager, SIGINT from Ctrl-C) stops
// vrn cleanly: it ends with status 0 once the connections are closed, and
// the database is closed with them, so that its write-ahead log goes back
// into the database file instead of lying beside it, at its largest size,
// until the next start.

#include "vrn.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/mapper/engine.h"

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

// The first signal waits for the answers under way; a second one does not.
TEST_F(Stop, ASecondSignalEndsTheProcessWhileTheFirstWaitsForAnAnswer) {
  Write("static/large.txt", std::string(std::size_t{32} << 20, 'x'));
  const int port = FreePort();
  const auto vrn = Start({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", port)});
  ASSERT_TRUE(WaitForPort(port));
  // A client that reads nothing of a file far larger than the sockets hold.
  const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string ask = "GET /static/large.txt HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(reader, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  char first[1];
  ASSERT_EQ(::recv(reader, first, 1, 0), 1);  // the answer is on its way
  ASSERT_EQ(::kill(vrn->Pid(), SIGTERM), 0);
  EXPECT_FALSE(vrn->Wait(std::chrono::milliseconds(500)));
  ASSERT_EQ(::kill(vrn->Pid(), SIGTERM), 0);
  EXPECT_EQ(vrn->Wait(std::chrono::seconds(5)), 128 + SIGTERM);
  ::close(reader);
  EXPECT_TRUE(withoutTimes(vrn->Stderr()).ends_with("SIGTERM: stopping\n")) << vrn->Stderr();
}

// The migrations recorded and the tables there are, as text.
std::string schemaOf(const fs::path& file) {
  platform::mapper::Engine e(file);
  std::string out;
  for (const auto& r : e.Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    out += r.Text("name") + "\n";
  }
  for (const auto& r : e.Query("SELECT id FROM applied_migrations ORDER BY id")) out += r.Text("id") + "\n";
  return out;
}

// Start-up has no requests to let finish: a signal during a migration that
// takes long ends the process at once, logged as while serving, and the
// migration, which is all or nothing, leaves nothing of itself.
TEST_F(Stop, ASignalDuringTheMigrationsIsLoggedAndLeavesTheDatabaseAsItWas) {
  const std::vector<std::string> args = {"--config-path=" + Write("empty.ini", ""),
                                         fmt::format("--port={}", FreePort())};
  Start(args)->Kill();
  const fs::path file = Dir() / "data" / "vrn.db";
  const std::string before = schemaOf(file);
  const std::string slow = Write("migrations/sqlite3/99_slow.sql",
                                 "-- +migrate Up\n"
                                 "CREATE TABLE slow (n INTEGER);\n"
                                 "INSERT INTO slow SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                 "SELECT i + 1 FROM n) SELECT i FROM n LIMIT 100000000000);\n"
                                 "-- +migrate Down\n"
                                 "DROP TABLE slow;\n");
  platform::testutil::Process vrn(VRN_BINARY, args, Dir());
  ASSERT_TRUE(vrn.WaitForStderr("Loading sqlite database from: ")) << vrn.Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(vrn.Pid(), SIGTERM), 0);
  EXPECT_EQ(vrn.Wait(std::chrono::seconds(10)), 128 + SIGTERM);
  EXPECT_EQ(withoutTimes(vrn.Stderr()), fmt::format("Using '{}' as base path.\nLoading sqlite database from: {}\n"
                                                    "SIGTERM: stopping\n",
                                                    Dir().string(), (Dir() / "data").string()));
  EXPECT_EQ(schemaOf(file), before);
  fs::remove(slow);
  const auto again = Start(args);
  EXPECT_NE(withoutTimes(again->Stderr()).find(databaseLines(Dir() / "data", 0)), std::string::npos)
      << again->Stderr();
}

}  // namespace
}  // namespace vrn::startup
