// vrn starts once, however it is started, and keeps its name: by an
// absolute or a relative path, through a symlink, as another user, and as
// another user from a file that carries a capability (the usual way to let
// a service bind a port below 1024), whose process the C library runs in
// its secure mode. Where it cannot listen, it says why.

#include "vrn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vrn::startup {
namespace {

namespace fs = std::filesystem;
using platform::testutil::FreePort;
using platform::testutil::Process;
using platform::testutil::ReadFile;
using platform::testutil::Request;
using platform::testutil::WaitForPort;
using StartUp = Vrn;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kSetcap = "/usr/sbin/setcap";
// The account "nobody" and its group.
constexpr int kNobody = 65534;

// The name of a process, or of a thread given its folder below /proc.
std::string nameIn(const fs::path& proc) {
  std::string name = ReadFile(proc / "comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// A port below 1024 that is free on 127.0.0.1 now, or none.
std::optional<int> freeLowPort() {
  for (int port = 1023; port >= 900; --port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
  return std::nullopt;
}

// Ports below this one need a capability (or root).
int firstUnprivilegedPort() {
  std::ifstream in("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int port = 1024;
  in >> port;
  return port;
}

// The command that runs the program as nobody.
std::vector<std::string> asNobody(const std::string& program) {
  return {kSetpriv, fmt::format("--reuid={}", kNobody), fmt::format("--regid={}", kNobody), "--clear-groups", program};
}

TEST_F(StartUp, StartsOnceUnderItsOwnNameHoweverItIsStarted) {
  const bool root = ::geteuid() == 0 && fs::exists(kSetpriv);
  // nobody makes its data directory in the base path and reads its files.
  if (root) {
    ASSERT_EQ(::chown(Dir().c_str(), kNobody, kNobody), 0);
  }
  const fs::path link = Dir() / "links" / "vrn";
  fs::create_directories(link.parent_path());
  fs::create_symlink(VRN_BINARY, link);
  // A copy of the binary that carries the capability to bind low ports.
  const fs::path capable = Dir() / "capable" / "vrn";
  fs::create_directories(capable.parent_path());
  fs::copy_file(VRN_BINARY, capable);
  const bool capabilities =
      root && fs::exists(kSetcap) &&
      std::system(fmt::format("{} cap_net_bind_service=+ep '{}' 2>/dev/null", kSetcap, capable.string()).c_str()) == 0;
  const std::optional<int> lowPort = freeLowPort();
  const bool lowPortsGuarded = lowPort && *lowPort < firstUnprivilegedPort();

  struct Case {
    std::string name;
    std::vector<std::string> command;
    bool runs;         // false: skipped here, and why is said
    bool onLowPort;
    bool listens;
  };
  const std::string relative = fs::relative(VRN_BINARY, Dir()).string();
  int n = 0;
  for (const auto& c : std::vector<Case>{
           {"by its absolute path", {VRN_BINARY}, true, false, true},
           {"by a relative path", {relative}, true, false, true},
           {"through a symlink", {link.string()}, true, false, true},
           {"as another user", asNobody(VRN_BINARY), root, false, true},
           {"as another user, from a file with a capability", asNobody(capable.string()), capabilities, false, true},
           {"as another user, from a file with a capability, on a low port", asNobody(capable.string()),
            capabilities && lowPortsGuarded, true, true},
           {"as another user without the capability, on a low port", asNobody(VRN_BINARY), root && lowPortsGuarded,
            true, false},
       }) {
    SCOPED_TRACE(c.name);
    if (!c.runs) {
      std::cout << "skipped: " << c.name << " (needs root, setpriv, setcap and a free port below 1024)\n";
      continue;
    }
    const int port = c.onLowPort ? *lowPort : FreePort();
    const fs::path data = Dir() / fmt::format("data-{}", ++n);
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    for (const std::string& a : {"--config-path=" + Write("empty.ini", ""), "--basepath=" + Dir().string(),
                                 "--data-dir=" + data.string(), std::string("--host=127.0.0.1"),
                                 fmt::format("--port={}", port)}) {
      args.push_back(a);
    }
    Process vrn(c.command.front(), args, Dir());
    const std::string lines = fmt::format("Using '{}' as base path.\n{}Listening on 127.0.0.1:{}\n", Dir().string(),
                                          databaseLines(data, kShippedMigrations), port);
    if (!c.listens) {
      EXPECT_EQ(vrn.Wait(), 1);
      EXPECT_EQ(withoutTimes(vrn.Stderr()),
                lines + fmt::format("ListenAndServe error: listen tcp 127.0.0.1:{}: Permission denied\n", port));
      continue;
    }
    ASSERT_TRUE(vrn.WaitForStderr("Listening on ")) << vrn.Stderr();
    ASSERT_TRUE(WaitForPort(port)) << vrn.Stderr();
    const auto answer = Request(port, "GET", "/explore");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 301);
    EXPECT_EQ(nameIn(fmt::format("/proc/{}", vrn.Pid())), "vrn");
    EXPECT_EQ(withoutTimes(vrn.Stderr()), lines);
  }
}

// Freed memory goes back to the system from jemalloc's own thread, with
// nothing asked of the requests; sanitized builds run on the sanitizer's
// allocator instead.
TEST_F(StartUp, RunsOnAnAllocatorThatGivesMemoryBackByItself) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for jemalloc";
#endif
  const int port = FreePort();
  const auto vrn = Start({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", port)});
  ASSERT_TRUE(WaitForPort(port));
  const auto purging = [&] {
    for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", vrn->Pid()))) {
      if (nameIn(task.path()) == "jemalloc_bg_thd") return true;
    }
    return false;
  };
  EXPECT_TRUE(purging());
}

}  // namespace
}  // namespace vrn::startup
