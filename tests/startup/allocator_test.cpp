// The server runs with glibc's per-thread caches of freed blocks off, so
// that memory freed after a burst of connections can go back to the system,
// unless whoever started it chose their size.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrn::startup {
namespace {

using platform::testutil::FreePort;
using platform::testutil::Request;
using platform::testutil::WaitForPort;
using Allocator = Vrn;

// The allocator settings the process was started with, none when it has
// none. glibc ends the text after the first setting once it has read them.
std::optional<std::string> tunablesOf(int pid) {
  std::ifstream in(fmt::format("/proc/{}/environ", pid), std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), {}};
  const std::string name = "GLIBC_TUNABLES=";
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find('\0', at), all.size());
    if (all.compare(at, name.size(), name) == 0) return all.substr(at + name.size(), end - at - name.size());
    at = end + 1;
  }
  return std::nullopt;
}

TEST_F(Allocator, ServesWithThePerThreadCachesOff) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
  ::unsetenv("GLIBC_TUNABLES");
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string tunables;
  };
  for (const auto& c : std::vector<Case>{
           {"nothing set", {}, "glibc.malloc.tcache_count=0"},
           {"a size chosen by the caller",
            {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=3"}},
            "glibc.malloc.tcache_count=3"},
       }) {
    SCOPED_TRACE(c.name);
    const int port = FreePort();
    const auto vrn = Start({"--config-path=" + Write("empty.ini", ""), fmt::format("--port={}", port)}, c.env);
    EXPECT_EQ(tunablesOf(vrn->Pid()), c.tunables);
    // Restarted with the arguments it was given: the port among them.
    ASSERT_TRUE(WaitForPort(port));
    const auto answer = Request(port, "GET", "/explore");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 301);
  }
}

}  // namespace
}  // namespace vrn::startup
