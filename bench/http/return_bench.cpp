// Memory given back after large answers: a handler builds each answer of
// 10 MB from 100,000 small pieces, as a page or a JSON list is built, and 16
// clients ask for it 4 times each at once over loopback. Prints the
// resident memory of the process when idle, at the peak and 3 s and 10 s
// after the last answer.
//
// Budget: 10 s after, RSS within 20% of idle.

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/server.h"
#include "platform/log/log.h"
#include "platform/testutil/testutil.h"

namespace {

using namespace vrn::platform;
using namespace std::chrono_literals;

std::size_t rss() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) << 10;
  }
  return 0;
}

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

void bigAnswer(http::Answer& a, http::Request&) {
  std::vector<std::string> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back(fmt::format("{{\"row\":{},\"text\":\"{:>80}\"}},", i, i));
  std::string page;
  for (const auto& r : rows) page += r;
  a.Write(page);
}

}  // namespace

int main() {
  log::Init(false);
  http::Server server(bigAnswer);
  const int port = server.Start();
  testutil::Request(port, "GET", "/warm");
  std::this_thread::sleep_for(3s);
  const std::size_t idle = rss();
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> peak{0};
  std::thread watch([&] {
    while (!stop) {
      peak = std::max(peak.load(), rss());
      std::this_thread::sleep_for(5ms);
    }
  });
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < 16; ++c) {
    clients.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        const auto a = testutil::ParseAnswer(
            testutil::RawExchange(port, "GET /big HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 60s));
        if (a && a->status == 200 && a->body.size() > 9'000'000) ++answered;
      }
    });
  }
  for (auto& t : clients) t.join();
  stop = true;
  watch.join();
  std::this_thread::sleep_for(3s);
  const std::size_t after3 = rss();
  std::this_thread::sleep_for(7s);
  const std::size_t after10 = rss();
  const auto percent = [idle](std::size_t v) {
    return 100.0 * (static_cast<double>(v) - static_cast<double>(idle)) / static_cast<double>(idle);
  };
  std::cout << fmt::format(
                   "{} answers of 10 MB: idle {}, peak {}, 3 s after {} ({:+.0f}%), 10 s after {} ({:+.0f}%, budget "
                   "+20%)",
                   answered.load(), mb(idle), mb(peak), mb(after3), percent(after3), mb(after10), percent(after10))
            << std::endl;
  return 0;
}
