// Pages and writes of the built server beside clients that hold its longest
// streamed answer: vrn starts on 127.0.0.1 on the data set of bench/fixture
// (alice's public project Shop: 10,000 cases, 100,000 case protocols; beside
// it Kiosk: 250 cases, 2,500 protocols) with an account "writer", and then:
//  1. from idle, 1,000 clients, each from a loopback address of its own, ask
//     for Kiosk's case protocols (about 4 MB) and never read, then 1,000
//     that read it at 4 KiB/s; after 15 s they leave, and 10 s later RSS is
//     taken again. A hostile client whose connection the server ended asks
//     again a second later, so that all of them stay at the server.
// Then, once the longest list below was read once, for some seconds each:
//  2. quiet: a fresh client asks for a case page every 100 ms, each time on
//     a new connection, while 4 writers each add a comment to a case every
//     100 ms on a connection of their own;
//  3. the same beside 200 clients that ask for all case protocols of Shop
//     (GET /alice/Shop/protocols/testcases/, about 165 MB) and never read,
//     or that read it at 4 KiB/s; each kind twice: all from 127.0.0.1, and
//     each from an address of its own (127.0.1.x), against which the
//     server's cap per address does nothing. Each of these four phases
//     comes right after a quiet one of its own, since the writers' times
//     on this shared disk drift from minute to minute.
// Prints for each phase the fresh client's and the writers' median, 95th
// percentile and slowest answer (failures counted apart), how the hostile
// clients were answered, the server's peak RSS and the peak of what its
// spools held on disk (the files it holds open without a name; SQLite's
// temporary files count too). The machine is noisy: run it several times
// and compare medians.
//
//   bench_server_stream [--seconds=N] [--cores=LIST] [--vrn=PATH]
//
// Defaults: 20 s a phase, vrn pinned to cores 14,15 (run the bench itself
// on others, with taskset), the vrn built beside the bench.
// Budgets: under the 1,000 clients of phase 1 RSS < 100 MB, and 10 s after
// they left within 20% of idle; beside the hostile clients, the fresh
// client's p95 <= 50 ms and the writers' p95 within 1.5x of the quiet phase
// before.

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../fixture/protocols.h"
#include "flags.h"
#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "shop.h"
#include "started.h"

namespace {

namespace tu = vrn::platform::testutil;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLongest = "/alice/Shop/protocols/testcases/";
constexpr const char* kKiosk = "/alice/Kiosk/protocols/testcases/";
constexpr const char* kPage = "/alice/Shop/testcases/case%2000042/";
constexpr const char* kPassword = "writer-password";

using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;

std::string mb(double bytes) { return fmt::format("{:.1f} MB", bytes / 1e6); }

// A connection to the port from the loopback address (empty: the kernel's
// choice), with the least receive buffer the kernel allows, so that what the
// client does not read waits in the server rather than here.
int connectFrom(int port, const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (!from.empty()) {
    ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
  }
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  for (std::size_t at = 0; at < s.size();) {
    const ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Times of answers in milliseconds, failures apart.
class Times {
 public:
  void Add(double ms) {
    std::lock_guard lock(mu_);
    ms_.push_back(ms);
  }
  void Fail() { ++failed_; }
  double P95() const { return at(95); }
  // "p50 3.1 ms, p95 7.9 ms, slowest 12.0 ms, 200 answers, 0 failed"
  std::string Summary() const {
    std::lock_guard lock(mu_);
    if (ms_.empty()) return fmt::format("no answers, {} failed", failed_.load());
    std::vector<double> v = ms_;
    std::sort(v.begin(), v.end());
    return fmt::format("p50 {:.1f} ms, p95 {:.1f} ms, slowest {:.1f} ms, {} answers, {} failed", v[v.size() / 2],
                       v[v.size() * 95 / 100], v.back(), v.size(), failed_.load());
  }

 private:
  double at(std::size_t percent) const {
    std::lock_guard lock(mu_);
    if (ms_.empty()) return 1e9;
    std::vector<double> v = ms_;
    std::sort(v.begin(), v.end());
    return v[v.size() * percent / 100];
  }
  mutable std::mutex mu_;
  std::vector<double> ms_;
  std::atomic<int> failed_{0};
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh connection for the case page every 100 ms.
void freshClient(int port, const std::atomic<bool>& stop, Times& times) {
  const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", kPage);
  while (!stop) {
    const auto start = Clock::now();
    const auto answer = tu::ParseAnswer(tu::RawExchange(port, request, 10s));
    if (answer && answer->status == 200) {
      times.Add(msSince(start));
    } else {
      times.Fail();
    }
    std::this_thread::sleep_for(100ms);
  }
}

// The session cookie of the writer, "name=value".
std::string signIn(int port) {
  const auto a = tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                             std::string("inputIdentifier=writer&inputPassword=") + kPassword);
  if (!a) return "";
  const std::string cookie = a->Header("set-cookie");
  return cookie.substr(0, cookie.find(';'));
}

// Reads one answer with its Content-Length from the connection; its status, or 0.
int readAnswer(int fd) {
  std::string got;
  char buf[16384];
  while (true) {
    const std::size_t headEnd = got.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const std::size_t at = got.find("Content-Length: ");
      const std::size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
      if (got.size() >= headEnd + 4 + length) return std::atoi(got.substr(9, 3).c_str());
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return 0;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// A writer: a comment on one of the cases every 100 ms, on one kept-alive connection.
void writer(int port, const std::string& cookie, int index, const std::atomic<bool>& stop, Times& times) {
  int fd = -1;
  for (int n = 0; !stop; ++n) {
    if (fd < 0) fd = tu::ConnectLoopback(port);
    const std::string body = fmt::format("commentText=note+{}+of+writer+{}", n, index);
    const std::string request = fmt::format(
        "PUT /alice/Shop/testcases/case%20{:05}/ HTTP/1.1\r\nHost: x\r\nCookie: {}\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {}\r\n\r\n{}",
        (index * 1000 + n * 7) % vrn::bench::kCases, cookie, body.size(), body);
    const auto start = Clock::now();
    if (fd >= 0 && sendAll(fd, request) && readAnswer(fd) == 200) {
      times.Add(msSince(start));
    } else {
      times.Fail();
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    std::this_thread::sleep_for(100ms);
  }
  if (fd >= 0) ::close(fd);
}

// Clients that ask for the target and read it at bytesPerSecond (0: never),
// each asking again a second after the server ended its connection.
class Hostile {
 public:
  Hostile(int port, int clients, std::string target, std::size_t bytesPerSecond, bool ownAddresses)
      : port_(port), target_(std::move(target)), perSecond_(bytesPerSecond) {
    for (int i = 0; i < clients; ++i) {
      Slot s;
      if (ownAddresses) s.from = fmt::format("127.0.{}.{}", 1 + i / 250, 1 + i % 250);
      slots_.push_back(s);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Hostile() {
    stop_ = true;
    thread_.join();
    for (auto& s : slots_) {
      if (s.fd >= 0) ::close(s.fd);
    }
  }
  // "1,234 requests: 200 x12, 503 x1,200; 1,100 ended by the server"
  std::string Summary() const {
    std::string statuses;
    for (const auto& [status, n] : statuses_) statuses += fmt::format("{}{} x{}", statuses.empty() ? "" : ", ", status, n);
    return fmt::format("{} requests ({}), {} connections ended by the server", requests_, statuses, ended_);
  }

 private:
  struct Slot {
    std::string from;
    int fd = -1;
    bool seen = false;  // the status line came
    Clock::time_point again{};
  };

  void open(Slot& s) {
    s.fd = connectFrom(port_, s.from);
    if (s.fd < 0) {
      s.again = Clock::now() + 1s;
      return;
    }
    s.seen = false;
    ++requests_;
    if (!sendAll(s.fd, fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", target_))) ended(s);
  }

  void ended(Slot& s) {
    ::close(s.fd);
    s.fd = -1;
    s.again = Clock::now() + 1s;
    ++ended_;
  }

  // The status of an answer that began: peeked at, so that nothing is read.
  void peekStatus(Slot& s) {
    char line[12];
    if (::recv(s.fd, line, sizeof line, MSG_PEEK | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof line)) {
      s.seen = true;
      ++statuses_[std::atoi(line + 9)];
    }
  }

  void run() {
    std::vector<pollfd> polls(slots_.size());
    std::vector<char> sink(perSecond_ > 0 ? perSecond_ / 10 : 1);
    auto nextRead = Clock::now();
    while (!stop_) {
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (s.fd < 0 && Clock::now() >= s.again) open(s);
        polls[i] = {s.fd, static_cast<short>(POLLRDHUP | (s.seen ? 0 : POLLIN)), 0};
      }
      ::poll(polls.data(), polls.size(), 20);
      const bool reading = perSecond_ > 0 && Clock::now() >= nextRead;
      if (reading) nextRead += 100ms;  // a tenth of the rate ten times a second
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (s.fd < 0) continue;
        if (!s.seen && (polls[i].revents & POLLIN)) peekStatus(s);
        if (reading && ::recv(s.fd, sink.data(), sink.size(), MSG_DONTWAIT) == 0) {
          ended(s);
          continue;
        }
        if (polls[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) ended(s);
      }
    }
  }

  const int port_;
  const std::string target_;
  const std::size_t perSecond_;
  std::vector<Slot> slots_;
  std::map<int, int> statuses_;
  int requests_ = 0, ended_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The bytes of the files the process holds open that no name leads to: its spools.
std::size_t spooled(int pid) {
  std::size_t bytes = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
    std::error_code link;
    const std::string target = fs::read_symlink(e.path(), link).string();
    struct stat st {};
    if (!link && target.ends_with(" (deleted)") && ::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      bytes += static_cast<std::size_t>(st.st_size);
    }
  }
  return bytes;
}

// The highest spooled(pid) while it is watched, read every 100 ms.
class SpoolWatch {
 public:
  explicit SpoolWatch(int pid) : thread_([this, pid] {
    while (!stop_) {
      peak_ = std::max(peak_.load(), spooled(pid));
      std::this_thread::sleep_for(100ms);
    }
  }) {}
  std::size_t Stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

struct Measured {
  Times page, writes;
};

// The fresh client and the writers for the seconds.
void measure(int port, const std::vector<std::string>& cookies, int seconds, Measured& m) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] { freshClient(port, stop, m.page); });
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    threads.emplace_back([&, i] { writer(port, cookies[i], static_cast<int>(i), stop, m.writes); });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
}

// The data set with Kiosk beside Shop, both public, and the writer's account.
void prepare(const fs::path& base) {
  vrn::bench::PreparePublicShop(base);
  const fs::path file = base.parent_path() / "data" / "vrn.db";
  vrn::bench::FillProtocolProject(file, "Kiosk", 250);
  vrn::platform::mapper::Engine(file).Exec("UPDATE projects SET visibility = 1");
  vrn::bench::AddAccount(base, "writer", kPassword);
}

struct Settings {
  int seconds = 20;
  std::string cores = "14,15";
  std::string vrn = VRN_BINARY;
};

Settings settingsFrom(int argc, char** argv) {
  Settings s;
  vrn::bench::ReadFlags(argc, argv,
                        {{"seconds", [&](const std::string& v) { s.seconds = std::max(1, std::atoi(v.c_str())); }},
                         {"cores", [&](const std::string& v) { s.cores = v; }},
                         {"vrn", [&](const std::string& v) { s.vrn = fs::absolute(v).string(); }}});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = settingsFrom(argc, argv);
  const int seconds = settings.seconds;
  const vrn::bench::StartedVrn vrn(settings.vrn, {"/usr/bin/taskset", "-c", settings.cores}, prepare,
                                   std::chrono::seconds(300));
  if (!vrn.Started()) return 1;
  const int port = vrn.Port(), pid = vrn.Pid();
  std::vector<std::string> cookies;
  for (int i = 0; i < 4; ++i) cookies.push_back(signIn(port));
  if (std::find(cookies.begin(), cookies.end(), "") != cookies.end()) {
    std::cerr << "the writer could not sign in\n";
    return 1;
  }
  // Each kind of request once, so that what is made on first use is there.
  tu::Request(port, "GET", kPage);
  tu::Request(port, "GET", kKiosk);
  std::this_thread::sleep_for(3s);
  const std::size_t idle = RSSOf(pid);
  std::cout << fmt::format("idle RSS {}", mb(static_cast<double>(idle))) << std::endl;
  bool ok = true;

  for (const std::size_t perSecond : {std::size_t{0}, std::size_t{4096}}) {
    const std::size_t before = RSSOf(pid);
    PeakWatch rss(pid);
    SpoolWatch spools(pid);
    std::string hostile;
    {
      Hostile clients(port, 1000, kKiosk, perSecond, true);
      std::this_thread::sleep_for(15s);
      hostile = clients.Summary();
    }
    const std::size_t peak = rss.Stop(), disk = spools.Stop();
    std::this_thread::sleep_for(10s);
    const std::size_t after = RSSOf(pid);
    const auto percent = [](std::size_t now, std::size_t then) {
      return 100.0 * (static_cast<double>(now) / static_cast<double>(then) - 1);
    };
    const bool peakOk = peak < 100'000'000, afterOk = percent(after, idle) <= 20;
    ok = ok && peakOk && afterOk;
    std::cout << fmt::format("1,000 that {} {}, each from its own address: {}\n  RSS before {}, peak {} (budget 100 MB){}, "
                             "spooled at most {};\n  10 s after they left {} ({:+.0f}% of idle, {:+.0f}% of before; "
                             "budget +20% of idle){}",
                             perSecond == 0 ? "never read" : "read 4 KiB/s", kKiosk, hostile,
                             mb(static_cast<double>(before)), mb(static_cast<double>(peak)),
                             peakOk ? "" : " OVER BUDGET", mb(static_cast<double>(disk)), mb(static_cast<double>(after)),
                             percent(after, idle), percent(after, before), afterOk ? "" : " OVER BUDGET")
              << std::endl;
  }

  // The longest list once, read to its end and dropped, so that the first
  // phase beside it does not pay alone for reading its rows from the disk.
  if (const int fd = tu::ConnectLoopback(port); fd >= 0) {
    if (sendAll(fd, fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", kLongest))) {
      char sink[1 << 16];
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
    }
    ::close(fd);
  }

  struct Phase {
    const char* name;
    std::size_t perSecond;
    bool ownAddresses;
  };
  for (const auto& phase : std::vector<Phase>{{"200 that never read, from 127.0.0.1", 0, false},
                                              {"200 that read 4 KiB/s, from 127.0.0.1", 4096, false},
                                              {"200 that never read, each from its own address", 0, true},
                                              {"200 that read 4 KiB/s, each from its own address", 4096, true}}) {
    Measured quiet;
    measure(port, cookies, seconds, quiet);
    std::cout << fmt::format("quiet: page {}\n       writes {}", quiet.page.Summary(), quiet.writes.Summary())
              << std::endl;
    PeakWatch rss(pid);
    SpoolWatch spools(pid);
    Measured m;
    std::string hostile;
    {
      Hostile clients(port, 200, kLongest, phase.perSecond, phase.ownAddresses);
      std::this_thread::sleep_for(3s);  // all of them at the server
      measure(port, cookies, seconds, m);
      hostile = clients.Summary();
    }
    const std::size_t peak = rss.Stop(), disk = spools.Stop();
    const bool pageOk = m.page.P95() <= 50, writesOk = m.writes.P95() <= 1.5 * quiet.writes.P95();
    ok = ok && pageOk && writesOk;
    std::cout << fmt::format("beside {}:\n  page   {}{}\n  writes {}{}\n  hostile: {}\n  RSS peak {}, spooled at most {}",
                             phase.name, m.page.Summary(), pageOk ? "" : "  OVER BUDGET", m.writes.Summary(),
                             writesOk ? "" : "  OVER BUDGET", hostile, mb(static_cast<double>(peak)),
                             mb(static_cast<double>(disk)))
              << std::endl;
    std::this_thread::sleep_for(5s);  // what the clients left behind is gone
  }

  std::cout << (ok ? "within budget" : "OVER BUDGET") << std::endl;
  return ok ? 0 : 1;
}
