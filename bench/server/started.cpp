/*
 * Lays out a temporary directory, launches vrn on it and blocks until it serves or the wait runs
 * out. The prepare step runs between the copy of the base path and the launch, so vrn finds its
 * changes. A failed wait is kept in started_.
 */
#include "started.h"

#include <fmt/format.h>
#include <signal.h>

#include <iostream>

namespace vrn::bench {

namespace tu = platform::testutil;

StartedVrn::StartedVrn(const std::string& binary, const std::vector<std::string>& launcher,
                       const std::function<void(const std::filesystem::path&)>& prepare,
                       std::chrono::milliseconds start)
    : base_(std::filesystem::canonical(tmp_.Path()) / "base"), port_(tu::FreePort()) {
  tu::CopyBasePath(base_);
  if (prepare) prepare(base_);
  const auto config = tmp_.Write("empty.ini", "");
  std::vector<std::string> args(launcher.begin(), launcher.end());
  // With the launcher {"/usr/bin/taskset", "-c", "0-1"}, taskset becomes the program and its
  // arguments are -c, 0-1, the binary, then vrn's flags. As taskset executes the binary in its own
  // place, Pid() is vrn's.
  const std::string program = args.empty() ? binary : args.front();
  if (!args.empty()) {
    args.erase(args.begin());
    args.push_back(binary);
  }
  for (const std::string& a : {"--config-path=" + config.string(), "--basepath=" + base_.string(),
                               "--data-dir=" + DataDir().string(), std::string("--host=127.0.0.1"),
                               fmt::format("--port={}", port_)}) {
    args.push_back(a);
  }
  vrn_ = std::make_unique<tu::Process>(program, args, base_);
  const auto began = std::chrono::steady_clock::now();
  // The start limit covers only the wait for the log line; the port is tried after that.
  started_ = vrn_->WaitForStderr("Listening on ", start) && tu::WaitForPort(port_);
  if (started_ && start > std::chrono::seconds(10)) {
    std::cout << fmt::format("vrn listened after {:.1f} s",
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count())
              << std::endl;
  }
  if (!started_) std::cerr << "vrn did not start:\n" << vrn_->Stderr();
}

std::optional<int> StartedVrn::Stop(int signal, std::chrono::milliseconds wait) {
  ::kill(vrn_->Pid(), signal);
  return vrn_->Wait(wait);
}

}  // namespace vrn::bench
