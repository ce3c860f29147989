// Memory of the built server under hostile load, read from /proc: vrn starts
// on 127.0.0.1 with a copy of the runtime folders and a temporary data
// directory, and then
//  1. 50 clients post a 32 MiB form body to /signin at once;
//  2. 1,000 clients ask for a 332 KB static file and never read, for a few
//     seconds, and then leave;
//  3. wrk asks for that file and for the 404 page (a template rendered for
//     every request) with 1,024 connections (skipped without wrk).
// Prints the resident memory when idle before, at the peak of and 10 s after
// each, and how the posts were answered.
//
//   bench_server_memory [vrn binary, default the one built beside it]
//
// Budgets: the posts peak under 120 MB, each answered by the handler or
// refused with 413 or 503 and the connection closed; the slow readers peak
// under 100 MB; after each, RSS is back within 10% of idle (within 20% of
// idle 10 s after the wrk run).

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
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testutil/testutil.h"
#include "post.h"
#include "rss.h"
#include "started.h"

namespace {

namespace tu = vrn::platform::testutil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kMap = "/static/vendor/bootstrap/js/bootstrap.bundle.min.js.map";
constexpr std::size_t kBody = std::size_t{32} << 20;
constexpr int kPosters = 50;
constexpr int kSlowReaders = 1000;

using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;
using vrn::bench::StatusOf;

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

// "20.5 MB (+12% of idle; anonymous 8.1 MB, +3%)"
struct Idle {
  std::size_t rss, anon;
};
std::string against(int pid, const Idle& idle) {
  const auto percent = [](std::size_t now, std::size_t then) {
    return 100.0 * (static_cast<double>(now) - static_cast<double>(then)) / static_cast<double>(then);
  };
  const std::size_t rss = RSSOf(pid), anon = StatusOf(pid, "RssAnon");
  return fmt::format("{} ({:+.0f}% of idle; anonymous {}, {:+.0f}%)", mb(rss), percent(rss, idle.rss), mb(anon),
                     percent(anon, idle.anon));
}



void postFlood(int pid, int port, const Idle& idle) {
  std::string body = "inputIdentifier=nobody&inputPassword=wrong&pad=";
  body.resize(kBody, 'p');
  std::map<std::pair<int, bool>, int> outcomes;
  std::mutex mu;
  PeakWatch watch(pid);
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&] {
      // Kept alive unless the server closes it: a refusal must close.
      const vrn::bench::Posted o = vrn::bench::PostForm(port, "/signin", body, true);
      std::lock_guard lock(mu);
      ++outcomes[{o.status, o.closed}];
    });
  }
  for (auto& t : posters) t.join();
  const std::size_t peak = watch.Stop();
  std::string answers;
  for (const auto& [key, n] : outcomes) {
    answers += fmt::format("{}{} x{}", answers.empty() ? "" : ", ", key.first, n);
    if (key.second) answers += " (closed)";
  }
  std::this_thread::sleep_for(10s);
  std::cout << fmt::format("{} posts of 32 MiB: peak {} (budget 120 MB), 10 s after {}; {}", kPosters, mb(peak),
                           against(pid, idle), answers)
            << std::endl;
}

void slowReaders(int pid, int port, const Idle& idle) {
  PeakWatch watch(pid);
  std::vector<int> fds;
  const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kMap);
  for (int i = 0; i < kSlowReaders; ++i) {
    const int fd = tu::ConnectLoopback(port);
    if (fd < 0) continue;
    // The least the kernel allows: the answer waits in the server, not here.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    vrn::bench::SendAll(fd, request.data(), request.size());
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(5s);
  const std::size_t peak = watch.Stop();
  for (const int fd : fds) ::close(fd);
  std::this_thread::sleep_for(10s);
  std::cout << fmt::format("{} slow readers of {}: {} connected, peak {} (budget 100 MB), 10 s after they left {} "
                           "(budget +10%)",
                           kSlowReaders, kMap, fds.size(), mb(peak), against(pid, idle))
            << std::endl;
}

void wrkRun(int pid, int port, const Idle& idle) {
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cout << "wrk is not installed (apt-get install wrk): the wrk run is skipped" << std::endl;
    return;
  }
  PeakWatch watch(pid);
  for (const char* target : {kMap, "/no/such/page"}) {
    const std::string command =
        fmt::format("timeout 60 wrk -t4 -c1024 -d5s http://127.0.0.1:{}{} >/dev/null 2>&1", port, target);
    if (std::system(command.c_str()) != 0) std::cout << "wrk failed on " << target << std::endl;
  }
  const std::size_t peak = watch.Stop();
  std::this_thread::sleep_for(10s);
  std::cout << fmt::format("wrk, 1,024 connections, 5 s on {} and on the 404 page: peak {}, 10 s after {} (budget +20%)",
                           kMap, mb(peak), against(pid, idle))
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : VRN_BINARY;
  const vrn::bench::StartedVrn vrn(binary);
  if (!vrn.Started()) return 1;
  if (!std::filesystem::exists(vrn.Base() / std::string(kMap).substr(1))) {
    std::cerr << kMap << " is missing: build the front end first (npm ci)\n";
    return 1;
  }
  const int port = vrn.Port();
  // Each kind of request once, so that what is made on first use is there.
  tu::Request(port, "GET", kMap);
  tu::Request(port, "GET", "/no/such/page");
  tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"}, "inputIdentifier=x");
  std::this_thread::sleep_for(3s);
  const Idle idle{RSSOf(vrn.Pid()), StatusOf(vrn.Pid(), "RssAnon")};
  std::cout << fmt::format("idle {} (anonymous {})", mb(idle.rss), mb(idle.anon)) << std::endl;

  postFlood(vrn.Pid(), port, idle);
  slowReaders(vrn.Pid(), port, idle);
  wrkRun(vrn.Pid(), port, idle);
  return 0;
}
