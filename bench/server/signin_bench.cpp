// Sign-in under guessing, against the built server: vrn starts on 127.0.0.1
// over a database with the one account "owner", pinned to the cores given;
// every client connects from an address of its own in 127.0.0.0/8, and
//  1. 200 wrong sign-ins with identifiers of 1 MiB come from 20 addresses at
//     once, 10 from each, and then 10 of 16 MiB from one more: the resident
//     memory when idle before, at the peak and 10 s after each flood, and
//     how the sign-ins were answered;
//  2. for --seconds, a stranger guesses the owner's password by his name
//     from one address every 6 s (10 a minute), after 19 other addresses
//     guessed at it at once, each until it was held back; meanwhile the
//     owner signs in with his password from an address of his own every
//     5 s. Prints how the owner's sign-ins and the stranger's guesses were
//     answered, and the owner's median and slowest sign-in.
//
//   bench_server_signin [--cores=LIST] [--seconds=N] [--vrn=PATH]
//
// Defaults: cores 12,13 for vrn, 70 s for the second part.
// Budgets: RSS back within 20% of idle 10 s after each flood; every sign-in
// of the owner answers 200.

#include <fmt/format.h>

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

#include "flags.h"
#include "platform/http/escape.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "shop.h"
#include "started.h"
#include "store/database.h"

namespace {

namespace fs = std::filesystem;
namespace tu = vrn::platform::testutil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;

constexpr const char* kOwner = "owner";
constexpr const char* kPassword = "the owner's own password";
constexpr double kRSSBudget = 0.20;

struct Settings {
  std::string cores = "12,13";
  int seconds = 70;
  std::string vrn = VRN_BINARY;
};

Settings settingsFrom(int argc, char** argv) {
  Settings s;
  vrn::bench::ReadFlags(argc, argv,
                        {{"cores", [&](const std::string& v) { s.cores = v; }},
                         {"seconds", [&](const std::string& v) { s.seconds = std::max(10, std::atoi(v.c_str())); }},
                         {"vrn", [&](const std::string& v) { s.vrn = fs::absolute(v).string(); }}});
  return s;
}

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

double overIdle(std::size_t now, std::size_t idle) {
  return (static_cast<double>(now) - static_cast<double>(idle)) / static_cast<double>(idle);
}

// An empty site with the owner's account.
void prepare(const fs::path& base) {
  vrn::store::InitializeDatabase(base.parent_path() / "data", base);
  vrn::store::CloseDatabase();
  vrn::bench::AddAccount(base, kOwner, kPassword);
}

struct Answered {
  int status = 0;  // 0: no answer
  double ms = 0;
};

// A sign-in posted from the loopback address source, on a connection of its own.
Answered signInFrom(const std::string& source, int port, const std::string& identifier, const std::string& password) {
  const auto began = Clock::now();
  const auto a = tu::RequestFrom(source, port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                                 "inputIdentifier=" + identifier + "&inputPassword=" + password);
  return {a ? a->status : 0, std::chrono::duration<double, std::milli>(Clock::now() - began).count()};
}

// "401 x200, 429 x3"
class Statuses {
 public:
  void Add(int status) {
    std::lock_guard lock(mu_);
    ++counts_[status];
  }
  std::string Text() const {
    std::lock_guard lock(mu_);
    std::string out;
    for (const auto& [status, n] : counts_) out += fmt::format("{}{} x{}", out.empty() ? "" : ", ", status, n);
    return out.empty() ? "none" : out;
  }
  int Count(int status) const {
    std::lock_guard lock(mu_);
    const auto it = counts_.find(status);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mu_;
  std::map<int, int> counts_;
};

// Identifiers of the size, each one other than the rest.
std::string longIdentifier(std::size_t bytes, int i) {
  std::string id = fmt::format("{:08d}", i);
  id.resize(bytes, 'x');
  return id;
}

bool flood(int pid, int port, std::size_t idle, const std::string& what, int addresses, int each, std::size_t bytes,
           int firstAddress) {
  Statuses statuses;
  PeakWatch watch(pid);
  std::vector<std::thread> clients;
  for (int a = 0; a < addresses; ++a) {
    clients.emplace_back([&, a] {
      const std::string source = fmt::format("127.0.1.{}", firstAddress + a);
      for (int i = 0; i < each; ++i) {
        statuses.Add(signInFrom(source, port, longIdentifier(bytes, a * each + i), "guess").status);
      }
    });
  }
  for (auto& c : clients) c.join();
  const std::size_t peak = watch.Stop();
  std::this_thread::sleep_for(10s);
  const std::size_t after = RSSOf(pid);
  const bool held = overIdle(after, idle) <= kRSSBudget;
  std::cout << fmt::format("{}: peak {}, 10 s after {} ({:+.0f}% of idle, budget +{:.0f}%{}); answers {}", what,
                           mb(peak), mb(after), 100 * overIdle(after, idle), 100 * kRSSBudget, held ? "" : ", OVER",
                           statuses.Text())
            << std::endl;
  return held;
}

// The owner beside the stranger's guesses: whether every sign-in of his got in.
bool ownerBesideAStranger(int port, int seconds) {
  Statuses burst;
  std::vector<std::thread> guessers;
  for (int a = 1; a <= 19; ++a) {
    guessers.emplace_back([&, a] {
      const std::string source = fmt::format("127.0.2.{}", 100 + a);
      for (int i = 0; i < 20; ++i) {
        const int status = signInFrom(source, port, kOwner, fmt::format("guess {}", i)).status;
        burst.Add(status);
        if (status != 401) break;
      }
    });
  }
  for (auto& g : guessers) g.join();

  std::atomic<bool> stop{false};
  Statuses stranger;
  std::thread guessing([&] {
    for (int i = 0; !stop; ++i) {
      stranger.Add(signInFrom("127.0.2.1", port, kOwner, fmt::format("another guess {}", i)).status);
      for (int t = 0; t < 60 && !stop; ++t) std::this_thread::sleep_for(100ms);
    }
  });
  Statuses owner;
  std::vector<double> times;
  const std::string password = vrn::platform::http::EscapeSegment(kPassword);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const Answered a = signInFrom("127.0.3.1", port, kOwner, password);
    owner.Add(a.status);
    times.push_back(a.ms);
    std::this_thread::sleep_for(5s);
  }
  stop = true;
  guessing.join();
  std::sort(times.begin(), times.end());
  const int tries = static_cast<int>(times.size());
  const bool held = owner.Count(200) == tries;
  std::cout << fmt::format(
                   "owner beside a stranger, {} s: 19 addresses guessing at once until held back: {}; one address "
                   "guessing every 6 s: {}; the owner's {} sign-ins from his own address: {} (budget: all 200{}), "
                   "median {:.0f} ms, slowest {:.0f} ms",
                   seconds, burst.Text(), stranger.Text(), tries, owner.Text(), held ? "" : ", MISSED",
                   times.empty() ? 0 : times[times.size() / 2], times.empty() ? 0 : times.back())
            << std::endl;
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings s = settingsFrom(argc, argv);
  const vrn::bench::StartedVrn vrn(s.vrn, {"/usr/bin/taskset", "-c", s.cores}, prepare);
  if (!vrn.Started()) return 1;
  const int port = vrn.Port();
  // Each kind of answer once, so that what is made on first use is there.
  signInFrom("127.0.4.1", port, "nobody", "guess");
  signInFrom("127.0.4.1", port, kOwner, vrn::platform::http::EscapeSegment(kPassword));
  std::this_thread::sleep_for(3s);
  const std::size_t idle = RSSOf(vrn.Pid());
  std::cout << fmt::format("idle {}", mb(idle)) << std::endl;

  bool held = flood(vrn.Pid(), port, idle, "200 wrong sign-ins of 1 MiB identifiers from 20 addresses", 20, 10,
                    std::size_t{1} << 20, 1);
  held = flood(vrn.Pid(), port, idle, "10 wrong sign-ins of 16 MiB identifiers from one address", 1, 10,
               std::size_t{16} << 20, 21) &&
         held;
  held = ownerBesideAStranger(port, s.seconds) && held;
  return held ? 0 : 1;
}
