#include "started.h"

#include <fmt/format.h>

#include <iostream>

namespace vrn::bench {

namespace tu = platform::testutil;

StartedVrn::StartedVrn(const std::string& binary, const std::vector<std::string>& launcher,
                       const std::function<void(const std::filesystem::path&)>& prepare)
    : base_(std::filesystem::canonical(tmp_.Path()) / "base"), port_(tu::FreePort()) {
  tu::CopyBasePath(base_);
  if (prepare) prepare(base_);
  const auto config = tmp_.Write("empty.ini", "");
  std::vector<std::string> args(launcher.begin(), launcher.end());
  const std::string program = args.empty() ? binary : args.front();
  if (!args.empty()) {
    args.erase(args.begin());
    args.push_back(binary);
  }
  for (const std::string& a : {"--config-path=" + config.string(), "--basepath=" + base_.string(),
                               "--data-dir=" + (tmp_.Path() / "data").string(), std::string("--host=127.0.0.1"),
                               fmt::format("--port={}", port_)}) {
    args.push_back(a);
  }
  vrn_ = std::make_unique<tu::Process>(program, args, base_);
  started_ = vrn_->WaitForStderr("Listening on ") && tu::WaitForPort(port_);
  if (!started_) std::cerr << "vrn did not start:\n" << vrn_->Stderr();
}

}  // namespace vrn::bench
