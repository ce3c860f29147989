// The JSON of all case protocols of a big project through the built server:
// vrn starts on 127.0.0.1 on a database holding the data set of
// bench/fixture (10,000 cases, 100,000 case protocols of 10 steps each,
// about 150 MB as JSON; the project made public so that a visitor may read
// it), and then
//  1. one client reads GET /alice/Shop/protocols/testcases/ to its end,
//     several times one after the other;
//  2. 4 clients read it at once, several rounds;
//  then the case list (GET /alice/Shop/testcases/json, about 32 MB) and the
//  project file (POST .../settings/project/export, about 54 MB), 4 at once;
//  3. one client reads the protocols slowly (64 KiB every 10 ms) for a few
//     seconds and then leaves without reading the rest.
// Resident memory is read from /proc every 5 ms; it prints the idle RSS, the
// peak of each step and its growth over idle per request, the answer's size
// and the times (median of the runs).
//
//   bench_server_json [vrn binary, default the one built beside it] [runs, default 3]
//
// Budget: RSS grows by less than 32 MB per request, whatever the size of the
// answer, with 4 requests at once (the protocols; the other lists too).

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testutil/testutil.h"
#include "rss.h"
#include "shop.h"
#include "started.h"

namespace {

namespace tu = vrn::platform::testutil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kPath = "/alice/Shop/protocols/testcases/";
constexpr std::size_t kBudget = std::size_t{32} << 20;

using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;

std::string mb(double bytes) { return fmt::format("{:.1f} MB", bytes / 1e6); }


// What a client read of the answer: its first line, how many bytes came,
// whether a streamed body ended with its last chunk, and how long it took.
struct Read {
  std::string statusLine;
  std::size_t bytes = 0;
  bool lastChunk = false;
  double seconds = 0;
};

// Reads the answer to its end, or, with a pause, stops after limit bytes.
Read get(int port, std::chrono::milliseconds pause = {}, std::size_t limit = 0, const std::string& method = "GET",
         const std::string& path = kPath) {
  Read out;
  const auto start = Clock::now();
  const int fd = tu::ConnectLoopback(port);
  if (fd < 0) return out;
  const std::string head =
      fmt::format("{} {} HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", method, path);
  if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) {
    ::close(fd);
    return out;
  }
  std::vector<char> buffer(pause.count() > 0 ? 64 << 10 : 1 << 20);
  std::string first, tail;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (first.size() < 256) first.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), 256));
    out.bytes += static_cast<std::size_t>(n);
    tail.append(buffer.data(), static_cast<std::size_t>(n));
    if (tail.size() > 16) tail.erase(0, tail.size() - 16);
    if (limit > 0 && out.bytes >= limit) break;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  ::close(fd);
  out.statusLine = first.substr(0, first.find("\r\n"));
  out.lastChunk = tail.ends_with("\r\n0\r\n\r\n");
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // vrn starts in its base path: a relative path to it is made absolute first.
  const std::string binary = std::filesystem::absolute(argc > 1 ? argv[1] : VRN_BINARY).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const vrn::bench::StartedVrn vrn(binary, {}, vrn::bench::PreparePublicShop, std::chrono::seconds(300));
  if (!vrn.Started()) return 1;
  const int pid = vrn.Pid();
  bool ok = true;

  const std::size_t idle = RSSOf(pid);
  std::cout << fmt::format("idle {}", mb(static_cast<double>(idle))) << std::endl;

  // 1. One after the other.
  std::vector<double> times;
  std::size_t size = 0;
  {
    PeakWatch watch(pid);
    for (int i = 0; i < runs; ++i) {
      const Read r = get(vrn.Port());
      times.push_back(r.seconds);
      size = r.bytes;
      std::cout << fmt::format("  one: {} in {:.2f} s, {}{}", r.statusLine, r.seconds, mb(static_cast<double>(r.bytes)),
                               r.lastChunk ? ", chunked to its end" : "")
                << std::endl;
      ok = ok && r.statusLine == "HTTP/1.1 200 OK";
    }
    const std::size_t peak = watch.Stop();
    const double growth = static_cast<double>(peak) - static_cast<double>(idle);
    std::cout << fmt::format("one client: answer {}, median {:.2f} s; RSS peak {}, growth {}", mb(static_cast<double>(size)),
                             median(times), mb(static_cast<double>(peak)), mb(growth))
              << std::endl;
    ok = ok && growth < static_cast<double>(kBudget);
  }

  // 2. Four at once.
  {
    std::vector<double> walls;
    PeakWatch watch(pid);
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      std::vector<Read> reads(4);
      std::vector<std::thread> clients;
      for (auto& r : reads) clients.emplace_back([&r, &vrn] { r = get(vrn.Port()); });
      for (auto& c : clients) c.join();
      walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      for (const auto& r : reads) ok = ok && r.statusLine == "HTTP/1.1 200 OK" && r.bytes == size;
    }
    const std::size_t peak = watch.Stop();
    const double perRequest = (static_cast<double>(peak) - static_cast<double>(idle)) / 4;
    std::cout << fmt::format("4 clients at once: median {:.2f} s for all four; RSS peak {}, growth per request {} "
                             "(budget {})",
                             median(walls), mb(static_cast<double>(peak)), mb(perRequest),
                             mb(static_cast<double>(kBudget)))
              << std::endl;
    ok = ok && perRequest < static_cast<double>(kBudget);
  }

  // The other long lists, 4 at once each.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/alice/Shop/testcases/json"}, {"POST", "/alice/Shop/settings/project/export"}}) {
    const std::size_t before = RSSOf(pid);
    std::vector<double> walls;
    std::size_t bytes = 0;
    PeakWatch watch(pid);
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      std::vector<Read> reads(4);
      std::vector<std::thread> clients;
      for (auto& r : reads) {
        clients.emplace_back([&r, &vrn, &method, &path] { r = get(vrn.Port(), {}, 0, method, path); });
      }
      for (auto& c : clients) c.join();
      walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      for (const auto& r : reads) ok = ok && r.statusLine == "HTTP/1.1 200 OK";
      bytes = reads[0].bytes;
    }
    const std::size_t peak = watch.Stop();
    const double perRequest = (static_cast<double>(peak) - static_cast<double>(before)) / 4;
    std::cout << fmt::format("{} {}, 4 at once: answer {}, median {:.2f} s for all four; RSS before {}, peak {}, "
                             "growth per request {}",
                             method, path, mb(static_cast<double>(bytes)), median(walls),
                             mb(static_cast<double>(before)), mb(static_cast<double>(peak)), mb(perRequest))
              << std::endl;
    ok = ok && perRequest < static_cast<double>(kBudget);
  }

  // 3. A slow reader that leaves.
  {
    const std::size_t before = RSSOf(pid);
    PeakWatch watch(pid);
    const Read r = get(vrn.Port(), 10ms, std::size_t{20} << 20);
    std::this_thread::sleep_for(1s);
    const std::size_t peak = watch.Stop();
    std::cout << fmt::format("slow reader: read {} in {:.1f} s and left; RSS before {}, peak {}, growth {}",
                             mb(static_cast<double>(r.bytes)), r.seconds, mb(static_cast<double>(before)),
                             mb(static_cast<double>(peak)), mb(static_cast<double>(peak) - static_cast<double>(before)))
              << std::endl;
  }
  std::this_thread::sleep_for(2s);
  std::cout << fmt::format("after: RSS {}", mb(static_cast<double>(RSSOf(pid)))) << std::endl;
  std::cout << (ok ? "within budget" : "OVER BUDGET or failed") << std::endl;
  return ok ? 0 : 1;
}
