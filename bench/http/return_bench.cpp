// Memory given back after large answers: a handler builds each answer of
// 10 MB from 100,000 small pieces, as a page or a JSON list is built, and 16
// clients ask for it 4 times each at once over loopback. The server runs in
// a child process of its own, so that what the clients hold is not counted,
// with the allocator set up as vrn sets it up. Prints the server's resident
// memory when idle (once small answers have been served), at the peak and
// 3 s and 10 s after the last answer.
//
// Budget: 10 s after, RSS within 20% of idle.

#include <fmt/format.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

pid_t server = 0;

// A field of the server's /proc/<pid>/status in bytes: "VmRSS", or "RssAnon"
// for the part that is no file's pages.
std::size_t statusOf(const std::string& field) {
  std::ifstream status(fmt::format("/proc/{}/status", server));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1)) << 10;
  }
  return 0;
}
std::size_t rss() { return statusOf("VmRSS"); }
std::size_t anon() { return statusOf("RssAnon"); }

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

void bigAnswer(http::Answer& a, http::Request& r) {
  if (r.Path() == "/warm") return a.Write("warm");
  std::vector<std::string> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back(fmt::format("{{\"row\":{},\"text\":\"{:>80}\"}},", i, i));
  std::string page;
  for (const auto& r : rows) page += r;
  a.Write(page);
}

// Forks the server; its port, or 0.
int startServer() {
  int ports[2];
  if (::pipe(ports) != 0) return 0;
  server = ::fork();
  if (server == 0) {
    ::close(ports[0]);
    log::Init(false);
    http::Server s(bigAnswer);
    const int port = s.Start();
    if (::write(ports[1], &port, sizeof port) != sizeof port) std::_Exit(1);
    while (true) ::pause();
  }
  ::close(ports[1]);
  int port = 0;
  if (server < 0 || ::read(ports[0], &port, sizeof port) != sizeof port) port = 0;
  ::close(ports[0]);
  return port;
}

}  // namespace

int main() {
  const int port = startServer();
  if (port == 0) {
    std::cerr << "the server did not start\n";
    return 1;
  }
  // Idle is a server whose every worker has answered once: what each
  // thread keeps for itself (its stack, its heap) is there before the load.
  std::vector<std::thread> warm;
  for (int c = 0; c < 128; ++c) warm.emplace_back([port] { testutil::Request(port, "GET", "/warm"); });
  for (auto& t : warm) t.join();
  std::this_thread::sleep_for(3s);
  const std::size_t idle = rss(), idleAnon = anon();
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
  const std::size_t after10 = rss(), after10Anon = anon();
  const auto percent = [idle](std::size_t v) {
    return 100.0 * (static_cast<double>(v) - static_cast<double>(idle)) / static_cast<double>(idle);
  };
  std::cout << fmt::format(
                   "{} answers of 10 MB: idle {} (anonymous {}), peak {}, 3 s after {} ({:+.0f}%), 10 s after {} "
                   "({:+.0f}%, budget +20%; anonymous {})",
                   answered.load(), mb(idle), mb(idleAnon), mb(peak), mb(after3), percent(after3), mb(after10),
                   percent(after10), mb(after10Anon))
            << std::endl;
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  return 0;
}
