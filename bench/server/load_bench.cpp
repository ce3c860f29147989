// Load on the built server over loopback: vrn starts on 127.0.0.1 with a
// copy of the runtime folders and a temporary data directory, and wrk drives
// it with 64 and then 256 connections for a few seconds each (the first
// argument, 3 by default) against a static file, the 404 page (a template
// rendered for every request) and "/" (a redirect). Prints wrk's requests per
// second and latency percentiles.

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

int main(int argc, char** argv) {
  using namespace vrn::platform;
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }

  testutil::TempDir tmp;
  const auto base = std::filesystem::canonical(tmp.Path()) / "base";
  testutil::CopyBasePath(base);
  const auto config = tmp.Write("empty.ini", "");
  const int port = testutil::FreePort();
  testutil::Process vrn(VRN_BINARY,
                        {"--config-path=" + config.string(), "--basepath=" + base.string(),
                         "--data-dir=" + (tmp.Path() / "data").string(), "--host=127.0.0.1",
                         fmt::format("--port={}", port)},
                        base);
  if (!vrn.WaitForStderr("Listening on ") || !testutil::WaitForPort(port)) {
    std::cerr << "vrn did not start:\n" << vrn.Stderr();
    return 1;
  }

  int status = 0;
  const std::vector<std::pair<const char*, const char*>> targets{
      {"a static file", "/static/css/frame.css"},
      {"the 404 page", "/no/such/page"},
      {"the redirect of /", "/"},
  };
  for (const auto& [what, target] : targets) {
    for (const int connections : {64, 256}) {
      std::cout << fmt::format("== {} ({}), {} connections, {} s ==", what, target, connections, seconds)
                << std::endl;
      // timeout bounds the run even if wrk hangs.
      const std::string command = fmt::format("timeout {} wrk --latency -t4 -c{} -d{}s http://127.0.0.1:{}{}",
                                              seconds + 30, connections, seconds, port, target);
      if (std::system(command.c_str()) != 0) status = 1;
    }
  }
  vrn.Kill();
  return status;
}
