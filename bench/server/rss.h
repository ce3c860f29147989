#pragma once
// The resident memory of a process started for a benchmark, read from
// /proc, once or watched for its peak.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace vrn::bench {

// A field of /proc/<pid>/status in bytes: "VmRSS", or "RssAnon" for the part
// that is no file's pages (the binary's and the libraries' code is).
inline std::size_t StatusOf(int pid, const std::string& field = "VmRSS") {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1)) << 10;
  }
  return 0;
}

inline std::size_t RSSOf(int pid) { return StatusOf(pid); }

// The highest RSS of the process while it is watched, read every 5 ms.
class PeakWatch {
 public:
  explicit PeakWatch(int pid) : pid_(pid), thread_([this] {
    while (!stop_) {
      peak_ = std::max(peak_.load(), RSSOf(pid_));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  PeakWatch(const PeakWatch&) = delete;
  PeakWatch& operator=(const PeakWatch&) = delete;
  std::size_t Stop() {
    stop_ = true;
    thread_.join();
    return std::max(peak_.load(), RSSOf(pid_));
  }
  ~PeakWatch() {
    if (thread_.joinable()) Stop();
  }

 private:
  int pid_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

}  // namespace vrn::bench
