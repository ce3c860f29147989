// Load on the built server over loopback: vrn starts on 127.0.0.1 with a
// copy of the runtime folders and a temporary data directory, and wrk drives
// it with 64, 256 and 1,024 connections for a few seconds each (the first
// argument, 3 by default) against a static file and the 404 page (a template
// rendered for every request): first alone, then while 1,000 idle keep-alive
// connections and 300 slowloris connections (a header byte a second) are held
// open, reopened whenever the server closes them. Meanwhile a fresh client
// asks for the static file every 100 ms, first while only the floods run,
// then beside wrk. Prints requests per second and the
// 99th percentile of each run, the fresh client's slowest answers and the
// server's resident memory.
//
//   bench_server_load [seconds] [vrn binary, default the one built beside it]
//
// Budgets: the fresh client answered within 50 ms during the floods alone; RSS
// under 100 MB throughout.

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testutil/testutil.h"
#include "started.h"

namespace {

namespace tu = vrn::platform::testutil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kStatic = "/static/css/frame.css";

void sendAll(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }

// Holds the idle and the slowloris connections open until stopped.
class Floods {
 public:
  Floods(int port, int idle, int slow) : port_(port), idle_(idle), slow_(slow) {
    thread_ = std::thread([this] { run(); });
  }
  ~Floods() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_) ::close(fd);
  }
  int Reopened() const { return reopened_; }

 private:
  void open(std::size_t i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = tu::ConnectLoopback(port_);
    if (fds_[i] < 0) return;
    if (i < static_cast<std::size_t>(idle_)) {
      sendAll(fds_[i], fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kStatic));
    } else {
      sendAll(fds_[i], "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
  }

  void run() {
    fds_.assign(static_cast<std::size_t>(idle_ + slow_), -1);
    for (std::size_t i = 0; i < fds_.size(); ++i) open(i);
    auto nextDrip = Clock::now() + 1s;
    std::vector<pollfd> polls(fds_.size());
    char sink[65536];
    while (!stop_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) polls[i] = {fds_[i], POLLIN, 0};
      ::poll(polls.data(), polls.size(), 100);
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) {
          open(i);
        } else if (polls[i].revents != 0 && ::recv(fds_[i], sink, sizeof sink, MSG_DONTWAIT) <= 0) {
          ++reopened_;
          open(i);
        }
      }
      if (Clock::now() >= nextDrip) {
        for (std::size_t i = static_cast<std::size_t>(idle_); i < fds_.size(); ++i) sendAll(fds_[i], "a");
        nextDrip += 1s;
      }
    }
  }

  int port_, idle_, slow_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

// A fresh connection for one request every 100 ms; the times of its answers.
class Prober {
 public:
  explicit Prober(int port) : port_(port) {
    thread_ = std::thread([this] {
      const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", kStatic);
      while (!stop_) {
        const auto start = Clock::now();
        const auto answer = tu::ParseAnswer(tu::RawExchange(port_, request, 10s));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        times_.push_back(answer && answer->status == 200 ? ms : 1e9);
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  // "n probes, slowest 1.2 ms, p99 0.8 ms, failed 0"
  std::string Summary() {
    stop_ = true;
    thread_.join();
    std::vector<double> answered;
    for (const double t : times_) {
      if (t < 1e9) answered.push_back(t);
    }
    std::sort(answered.begin(), answered.end());
    const std::size_t failed = times_.size() - answered.size();
    if (answered.empty()) return fmt::format("{} probes, none answered", times_.size());
    return fmt::format("{} probes, slowest {:.1f} ms, p99 {:.1f} ms, failed {}", times_.size(), answered.back(),
                       answered[answered.size() * 99 / 100], failed);
  }

 private:
  int port_;
  std::vector<double> times_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string memoryOf(int pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string rss = "?", peak = "?";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
    if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
  }
  const auto trim = [](std::string s) { return s.erase(0, s.find_first_not_of(" \t")); };
  return fmt::format("RSS {} (peak {})", trim(rss), trim(peak));
}

// wrk's requests per second and 99th percentile, "12345 req/s, p99 1.23ms".
std::string wrk(int port, const char* target, int connections, int seconds) {
  const std::string command = fmt::format("timeout {} wrk --latency -t4 -c{} -d{}s http://127.0.0.1:{}{} 2>&1",
                                          seconds + 30, connections, seconds, port, target);
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  std::smatch rate, p99, errors;
  const bool ok = std::regex_search(out, rate, std::regex(R"(Requests/sec:\s+([0-9.]+))")) &&
                  std::regex_search(out, p99, std::regex(R"(99%\s+([0-9.]+\w+))"));
  if (!ok) return "wrk failed:\n" + out;
  std::string line = fmt::format("{:>9} req/s, p99 {}", rate[1].str(), p99[1].str());
  if (std::regex_search(out, errors, std::regex(R"(Socket errors:[^\n]*)"))) line += ", " + errors[0].str();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string binary = argc > 2 ? argv[2] : VRN_BINARY;
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }

  const vrn::bench::StartedVrn vrn(binary);
  if (!vrn.Started()) return 1;
  const int port = vrn.Port();

  const std::vector<std::pair<const char*, const char*>> targets{{"static file", kStatic},
                                                                 {"404 page", "/no/such/page"}};
  const auto runAll = [&](const char* phase) {
    for (const auto& [what, target] : targets) {
      for (const int connections : {64, 256, 1024}) {
        std::cout << fmt::format("{:<7} {:<11} {:>4} connections: {}", phase, what, connections,
                                 wrk(port, target, connections, seconds))
                  << std::endl;
      }
    }
    std::cout << fmt::format("{:<7} vrn {}", phase, memoryOf(vrn.Pid())) << std::endl;
  };

  runAll("alone");
  {
    Floods floods(port, 1000, 300);
    std::this_thread::sleep_for(2s);  // all connections opened
    {
      // Past the idle timeout, so that the server also closes and accepts flood connections meanwhile.
      Prober prober(port);
      std::this_thread::sleep_for(std::chrono::seconds(std::max(6, 2 * seconds)));
      std::cout << fmt::format("floods  fresh client, floods alone: {}; {}", prober.Summary(), memoryOf(vrn.Pid()))
                << std::endl;
    }
    Prober prober(port);
    runAll("floods");
    std::cout << fmt::format("floods  fresh client beside wrk: {}; flood connections reopened {}", prober.Summary(),
                             floods.Reopened())
              << std::endl;
  }
  std::cout << fmt::format("after   vrn {}", memoryOf(vrn.Pid())) << std::endl;
  return 0;
}
