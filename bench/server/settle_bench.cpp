// What the built server gives back once a load has passed: vrn starts on
// 127.0.0.1 over the data set of bench/fixture (alice's public project Shop,
// 10,000 cases and 100,000 case protocols), pinned to the cores given, and
//  1. wrk asks for a case page with 64 connections and then for the
//     project's dashboard with 8, 10 s each; the resident memory is read
//     when idle before, at the peak, and 10 s and 30 s after each run;
//  2. 16 signed-in writers add comments to the cases, one after the other
//     each, beside one client that asks for the project's case protocols
//     (about 150 MB) and reads 4 KiB every 100 ms, for 60 s; then the
//     reader leaves while the writers go on for 10 s more, and then all is
//     quiet. The size of vrn.db-wal is read every 100 ms;
//  3. vrn gets SIGTERM: how long it takes to end, its exit status, and what
//     is left of the log.
//
//   bench_server_settle [--cores=LIST] [--wrk-cores=LIST] [--seconds=N] [--vrn=PATH]
//
// Defaults: cores 12,13 for vrn, wrk unpinned, 60 s of writers beside the
// reader.
// Budgets: RSS back within 20% of idle 10 s after each page load; the log
// at most 64 MB while the reader reads, and small again (at most 16 MiB)
// once it has left; after the stop, no log beside the database.

#include <fmt/format.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../fixture/protocols.h"
#include "flags.h"
#include "platform/http/escape.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "shop.h"
#include "started.h"

namespace {

namespace fs = std::filesystem;
namespace tu = vrn::platform::testutil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;

constexpr const char* kWriter = "writer";
constexpr const char* kPassword = "a long enough password";
constexpr std::size_t kWalBudget = 64'000'000;
constexpr std::size_t kWalCutBack = std::size_t{16} << 20;

struct Settings {
  std::string cores = "12,13";
  std::string wrkCores;
  int seconds = 60;
  std::string vrn = VRN_BINARY;
};

Settings settingsFrom(int argc, char** argv) {
  Settings s;
  vrn::bench::ReadFlags(argc, argv,
                        {{"cores", [&](const std::string& v) { s.cores = v; }},
                         {"wrk-cores", [&](const std::string& v) { s.wrkCores = v; }},
                         {"seconds", [&](const std::string& v) { s.seconds = std::max(1, std::atoi(v.c_str())); }},
                         {"vrn", [&](const std::string& v) { s.vrn = fs::absolute(v).string(); }}});
  return s;
}

std::string mb(double bytes) { return fmt::format("{:.1f} MB", bytes / 1e6); }
std::string mb(std::size_t bytes) { return mb(static_cast<double>(bytes)); }

std::string overIdle(std::size_t now, std::size_t idle) {
  return fmt::format("{} ({:+.0f}% of idle)", mb(now),
                     100.0 * (static_cast<double>(now) - static_cast<double>(idle)) / static_cast<double>(idle));
}

std::string caseTarget(int i) {
  return "/alice/Shop/testcases/" + vrn::platform::http::EscapeSegment(vrn::bench::caseName(i)) + "/";
}

// The data set, and an account that may comment on the public project.
void prepare(const fs::path& base) {
  vrn::bench::PreparePublicShop(base);
  vrn::bench::AddAccount(base, kWriter, kPassword);
}

void pageLoads(const vrn::bench::StartedVrn& vrn, const Settings& s) {
  const int pid = vrn.Pid();
  struct Load {
    std::string what, target;
    int connections;
  };
  const std::vector<Load> loads{{"case page", caseTarget(42), 64}, {"dashboard", "/alice/Shop/dashboard/", 8}};
  for (const auto& l : loads) {
    const auto a = tu::Request(vrn.Port(), "GET", l.target);
    if (!a || a->status != 200) std::cout << l.target << " answers " << (a ? a->status : 0) << std::endl;
  }
  std::this_thread::sleep_for(10s);
  const std::size_t idle = RSSOf(pid);
  std::cout << fmt::format("idle {}", mb(idle)) << std::endl;
  const std::string pin = s.wrkCores.empty() ? "" : "taskset -c " + s.wrkCores + " ";
  for (const auto& l : loads) {
    PeakWatch watch(pid);
    const std::string command = fmt::format("timeout 60 {}wrk -t4 -c{} -d10s http://127.0.0.1:{}{} >/dev/null 2>&1", pin,
                                            l.connections, vrn.Port(), l.target);
    if (std::system(command.c_str()) != 0) std::cout << "wrk failed on " << l.target << std::endl;
    const std::size_t peak = watch.Stop();
    std::this_thread::sleep_for(10s);
    const std::size_t after10 = RSSOf(pid);
    std::this_thread::sleep_for(20s);
    std::cout << fmt::format("{}, {} connections, 10 s: peak {}, 10 s after {} (budget +20%), 30 s after {}", l.what,
                             l.connections, mb(peak), overIdle(after10, idle), overIdle(RSSOf(pid), idle))
              << std::endl;
  }
}

// The session cookie of the writer, "name=value".
std::string signIn(int port) {
  const auto a = tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                             fmt::format("inputIdentifier={}&inputPassword={}", kWriter,
                                         vrn::platform::http::EscapeSegment(kPassword)));
  if (!a) return "";
  const std::string cookie = a->Header("set-cookie");
  return cookie.substr(0, cookie.find(';'));
}

// Reads a streamed answer 4 KiB every 100 ms until told to stop.
void slowRead(int port, const std::atomic<bool>& stop) {
  const int fd = tu::ConnectLoopback(port);
  if (fd < 0) return;
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string head = "GET /alice/Shop/protocols/testcases/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  char buf[4096];
  while (!stop && ::recv(fd, buf, sizeof buf, 0) > 0) std::this_thread::sleep_for(100ms);
  ::close(fd);
}

class Writers {
 public:
  Writers(int port, std::string cookie, int n) {
    for (int w = 0; w < n; ++w) {
      threads_.emplace_back([this, port, cookie, w] {
        std::mt19937 pick(static_cast<unsigned>(w));
        while (!stop_) {
          const auto start = Clock::now();
          const auto a = tu::Request(port, "PUT", caseTarget(static_cast<int>(pick() % vrn::bench::kCases)),
                                     {"Content-Type: application/x-www-form-urlencoded", "Cookie: " + cookie},
                                     "commentText=" + std::string(200, 'c'));
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          std::lock_guard lock(mu_);
          (a && a->status == 200 ? ok_ : failed_) += 1;
          times_.push_back(ms);
        }
      });
    }
  }
  ~Writers() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  // "1234 writes (0 failed), p95 12 ms" since the last call.
  std::string Report() {
    std::lock_guard lock(mu_);
    std::sort(times_.begin(), times_.end());
    const double p95 = times_.empty() ? 0 : times_[times_.size() * 95 / 100];
    const std::string r = fmt::format("{} writes ({} failed), p95 {:.0f} ms", ok_, failed_, p95);
    ok_ = failed_ = 0;
    times_.clear();
    return r;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  int ok_ = 0, failed_ = 0;
  std::vector<double> times_;
  std::vector<std::thread> threads_;
};

std::size_t sizeOf(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// The largest size of the file while it lives, read every 100 ms.
class SizeWatch {
 public:
  explicit SizeWatch(fs::path file) : file_(std::move(file)), thread_([this] {
    while (!stop_) {
      largest_ = std::max(largest_.load(), sizeOf(file_));
      std::this_thread::sleep_for(100ms);
    }
  }) {}
  ~SizeWatch() {
    stop_ = true;
    thread_.join();
  }
  std::size_t Largest() const { return std::max(largest_.load(), sizeOf(file_)); }

 private:
  fs::path file_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> largest_{0};
  std::thread thread_;
};

bool writeAheadLog(vrn::bench::StartedVrn& vrn, const Settings& s) {
  const fs::path wal = vrn.DataDir() / "vrn.db-wal";
  const std::string cookie = signIn(vrn.Port());
  if (cookie.empty()) {
    std::cout << "the writer cannot sign in" << std::endl;
    return false;
  }
  std::cout << fmt::format("log before the writers: {}", mb(sizeOf(wal))) << std::endl;
  bool ok = true;
  {
    SizeWatch during(wal);
    std::atomic<bool> readerGone{false};
    std::thread reader([&] { slowRead(vrn.Port(), readerGone); });
    Writers writers(vrn.Port(), cookie, 16);
    std::this_thread::sleep_for(std::chrono::seconds(s.seconds));
    readerGone = true;
    reader.join();
    const std::size_t largest = during.Largest();
    std::cout << fmt::format("16 writers beside one slow reader, {} s: {}; log at most {} (budget {})", s.seconds,
                             writers.Report(), mb(largest), mb(kWalBudget))
              << std::endl;
    ok = largest <= kWalBudget;
    std::this_thread::sleep_for(10s);
    const std::size_t after = sizeOf(wal);
    std::cout << fmt::format("10 s after the reader left, the writers still writing: {}; log {} (budget {})",
                             writers.Report(), mb(after), mb(kWalCutBack))
              << std::endl;
    ok = ok && after <= kWalCutBack;
  }
  std::this_thread::sleep_for(3s);
  std::cout << fmt::format("3 s after the writers stopped: log {}", mb(sizeOf(wal))) << std::endl;
  return ok;
}

bool cleanStop(vrn::bench::StartedVrn& vrn) {
  const fs::path wal = vrn.DataDir() / "vrn.db-wal";
  const auto start = Clock::now();
  const std::optional<int> status = vrn.Stop(SIGTERM, 30s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool left = fs::exists(wal);
  std::cout << fmt::format("SIGTERM: {} after {:.2f} s; log beside the database: {}",
                           status ? fmt::format("exit status {}", *status) : std::string("still running"), seconds,
                           left ? mb(sizeOf(wal)) : std::string("none"))
            << std::endl;
  return status == 0 && !left;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings s = settingsFrom(argc, argv);
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }
  vrn::bench::StartedVrn vrn(s.vrn, {"/usr/bin/taskset", "-c", s.cores}, prepare, std::chrono::seconds(300));
  if (!vrn.Started()) return 1;
  pageLoads(vrn, s);
  bool ok = writeAheadLog(vrn, s);
  ok = cleanStop(vrn) && ok;
  std::cout << (ok ? "log within budget" : "log OVER BUDGET or failed") << std::endl;
  return ok ? 0 : 1;
}
