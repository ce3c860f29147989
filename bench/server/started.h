#pragma once
// The built vrn, started for a benchmark: on a free loopback port, with a
// copy of the runtime folders as base path and a temporary data directory,
// serving once it has logged that it listens.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::bench {

class StartedVrn {
 public:
  // launcher goes in front of vrn's command line (taskset and its cores);
  // prepare may change the base path before vrn starts (and put a database
  // into the data directory beside it, "data" in the base path's parent);
  // start is how long vrn may take until it listens.
  explicit StartedVrn(const std::string& binary, const std::vector<std::string>& launcher = {},
                      const std::function<void(const std::filesystem::path&)>& prepare = {},
                      std::chrono::milliseconds start = std::chrono::seconds(10));

  // False, with the reason on standard error, when vrn did not start.
  bool Started() const { return started_; }
  int Port() const { return port_; }
  int Pid() const { return vrn_->Pid(); }
  // What vrn logged so far.
  std::string Log() const { return vrn_->Stderr(); }
  const std::filesystem::path& Base() const { return base_; }
  const platform::testutil::TempDir& Dir() const { return tmp_; }
  // The data directory: "data" beside the base path.
  std::filesystem::path DataDir() const { return tmp_.Path() / "data"; }
  // Sends vrn the signal and waits for its end: the exit status, or 128 and
  // the signal that ended it, or none when it still runs after the wait.
  std::optional<int> Stop(int signal, std::chrono::milliseconds wait);

 private:
  platform::testutil::TempDir tmp_;
  std::filesystem::path base_;
  int port_ = 0;
  std::unique_ptr<platform::testutil::Process> vrn_;
  bool started_ = false;
};

}  // namespace vrn::bench
