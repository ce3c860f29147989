// The long lists of a big project over HTTP, beside clients that take them
// slowly or not at all: the built vrn starts on 127.0.0.1 over a copy of the
// data set of bench/fixture/scale.h (alice's public project Scale), pinned
// to two cores, and then, by phase:
//  whole     one client reads the case protocols as JSON
//            (GET /alice/Scale/protocols/testcases/: about 150 MB at 10,000
//            cases, 1 GB at 50,000) as fast as it can, --runs times: its
//            status, whether it came whole (its last chunk, and the list's
//            closing bracket), its rate, and how far the server's RSS rose
//            during it above what it was before;
//  together  four clients read it at once: each one's status, whether it
//            came whole, and its time;
//  hostile   for --seconds: one client of 127.0.0.2 asks for it again and
//            again on new connections and closes each once the head came,
//            reading nothing; seven, of 127.0.0.3 and 127.0.0.4, read it at
//            16 KiB/s, each asking again when its answer ended. Meanwhile a
//            client of 127.0.0.9 asks for the protocols of "sequence 001" as
//            JSON (one run, some 800 bytes) every 100 ms, each time on a new
//            connection, and one of 127.0.0.10 reads the case list as JSON
//            (about 31 MB at 10,000 cases) again and again;
//  readers   four clients read the list steadily, at 4.2 and at 8 KiB/s,
//            each with the loopback's segment size and with an MSS of
//            1,400, for --read-seconds: whether the server kept each
//            connection that long, and what each took.
//
//   bench_server_long_lists [--cases=10000] [--db=file] [--phases=whole,together,hostile,readers]
//                           [--runs=3] [--seconds=30] [--read-seconds=120] [--pin=12,13] [--vrn=PATH]
//
// Run it pinned to other cores than vrn (taskset -c 4-7 ...). Without --db
// it makes the data set of that many cases in the build folder, as
// bench_scale does, once; with --db it serves a copy of that file.
// Budgets (2 cores): the case protocols at 50,000 cases 200 and whole at
// 100 MB/s or more, the RSS growth below 32 MB; at 10,000 cases, four at once
// all 200 and whole; beside the hostile clients, the small list's p95 at
// most 50 ms and every case list 200 and whole; every steady reader kept
// for 120 s.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fixture/scale.h"
#include "flags.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "started.h"

namespace {

namespace fs = std::filesystem;
namespace vb = vrn::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLongest = "/alice/Scale/protocols/testcases/";
constexpr const char* kCaseList = "/alice/Scale/testcases/json";
constexpr const char* kSmall = "/alice/Scale/protocols/testsequences/sequence%20001";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A connection to the port from a loopback address (empty: the kernel's
// choice); rcvbuf and mss, when not 0, set before it connects.
int connectFrom(int port, const std::string& from, int rcvbuf = 0, int mss = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  if (mss > 0) ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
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

std::string request(const std::string& target, bool close) {
  return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n{}\r\n", target, close ? "Connection: close\r\n" : "");
}

// An answer read as it comes: the head, then the body of its length, in
// chunks, or up to the close. Keeps the first and last byte of the body and
// its length, not the body.
class Answer {
 public:
  // Takes the bytes read; false once the answer is complete.
  bool Feed(const char* data, std::size_t n) {
    std::size_t at = 0;
    if (!headDone_) {
      head_.append(data, n);
      const auto end = head_.find("\r\n\r\n");
      if (end == std::string::npos) return true;
      parseHead(head_.substr(0, end));
      const std::string rest = head_.substr(end + 4);
      head_.resize(end);
      headDone_ = true;
      return feedBody(rest.data(), rest.size());
    }
    return feedBody(data + at, n - at);
  }
  // The connection closed: an answer up to the close is complete then.
  void Closed() {
    if (headDone_ && !chunked_ && length_ < 0) complete_ = true;
  }

  bool HeadCame() const { return headDone_; }
  int Status() const { return status_; }
  bool Complete() const { return complete_; }
  std::size_t Bytes() const { return bytes_; }
  // A JSON list whole: complete, "[" ... "]", or "null".
  bool WholeList() const { return complete_ && ((first_ == '[' && last_ == ']') || (first_ == 'n' && last_ == 'l')); }

 private:
  void parseHead(const std::string& head) {
    status_ = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.starts_with("content-length:")) length_ = std::atoll(line.c_str() + 15);
      if (lower.starts_with("transfer-encoding:") && lower.find("chunked") != std::string::npos) chunked_ = true;
    }
    if (!chunked_ && length_ == 0) complete_ = true;
  }

  void body(const char* data, std::size_t n) {
    if (n == 0) return;
    if (bytes_ == 0) first_ = data[0];
    last_ = data[n - 1];
    bytes_ += n;
  }

  bool feedBody(const char* data, std::size_t n) {
    if (complete_) return false;
    if (!chunked_) {
      body(data, n);
      if (length_ >= 0 && bytes_ >= static_cast<std::size_t>(length_)) complete_ = true;
      return !complete_;
    }
    for (std::size_t at = 0; at < n;) {
      if (chunkLeft_ > 0) {
        const std::size_t take = std::min<std::size_t>(chunkLeft_, n - at);
        body(data + at, take);
        chunkLeft_ -= take;
        at += take;
        if (chunkLeft_ == 0) skipCRLF_ = 2;
        continue;
      }
      if (skipCRLF_ > 0) {
        --skipCRLF_;
        ++at;
        continue;
      }
      line_ += data[at++];
      if (!line_.ends_with("\r\n")) continue;
      if (ended_) {
        if (line_ == "\r\n") {
          complete_ = true;
          return false;
        }
        line_.clear();  // a trailer
        continue;
      }
      chunkLeft_ = std::strtoull(line_.c_str(), nullptr, 16);
      line_.clear();
      if (chunkLeft_ == 0) ended_ = true;
    }
    return true;
  }

  std::string head_;
  bool headDone_ = false;
  int status_ = 0;
  long long length_ = -1;
  bool chunked_ = false;
  bool complete_ = false;
  bool ended_ = false;  // the last chunk came
  std::size_t chunkLeft_ = 0;
  int skipCRLF_ = 0;
  std::string line_;
  std::size_t bytes_ = 0;
  char first_ = 0, last_ = 0;
};

// Reads the answer to target from a new connection as fast as it comes.
struct Read {
  Answer answer;
  double seconds = 0;
};
Read readAll(int port, const std::string& target, const std::string& from = "") {
  Read r;
  const auto start = Clock::now();
  const int fd = connectFrom(port, from);
  if (fd < 0 || !sendAll(fd, request(target, true))) {
    if (fd >= 0) ::close(fd);
    return r;
  }
  std::vector<char> buf(1 << 20);
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      r.answer.Closed();
      break;
    }
    if (!r.answer.Feed(buf.data(), static_cast<std::size_t>(n))) break;
  }
  ::close(fd);
  r.seconds = secondsSince(start);
  return r;
}

std::string mb(double bytes) { return fmt::format("{:.1f} MB", bytes / 1e6); }

// "p50 3.1 ms, p95 7.9 ms, slowest 12.0 ms"
std::string percentiles(std::vector<double> ms) {
  if (ms.empty()) return "no answers";
  std::sort(ms.begin(), ms.end());
  return fmt::format("p50 {:.1f} ms, p95 {:.1f} ms, slowest {:.1f} ms", ms[ms.size() / 2], ms[ms.size() * 95 / 100],
                     ms.back());
}

class Statuses {
 public:
  void Add(int status) {
    std::lock_guard lock(mu_);
    ++n_[status];
  }
  // "200 x12, 0 x1" (0: no answer)
  std::string Summary() const {
    std::lock_guard lock(mu_);
    std::string out;
    for (const auto& [status, n] : n_) out += fmt::format("{}{} x{}", out.empty() ? "" : ", ", status, n);
    return out.empty() ? "none" : out;
  }

 private:
  mutable std::mutex mu_;
  std::map<int, int> n_;
};

bool whole(const vb::StartedVrn& vrn, int runs) {
  bool ok = true;
  std::vector<double> rates;
  for (int run = 0; run < runs; ++run) {
    const std::size_t before = vb::RSSOf(vrn.Pid());
    vb::PeakWatch peak(vrn.Pid());
    const Read r = readAll(vrn.Port(), kLongest);
    const std::size_t highest = peak.Stop();
    const double rate = static_cast<double>(r.answer.Bytes()) / r.seconds / 1e6;
    rates.push_back(rate);
    const double growth = static_cast<double>(highest > before ? highest - before : 0);
    std::cout << fmt::format("whole, run {}: {} {}, {}, {:.2f} s, {:.0f} MB/s; RSS before {}, peak {}, growth {}",
                             run + 1, r.answer.Status(), r.answer.WholeList() ? "whole" : "NOT WHOLE",
                             mb(static_cast<double>(r.answer.Bytes())), r.seconds, rate,
                             mb(static_cast<double>(before)), mb(static_cast<double>(highest)), mb(growth))
              << std::endl;
    ok = ok && r.answer.Status() == 200 && r.answer.WholeList() && growth < 32e6;
  }
  std::sort(rates.begin(), rates.end());
  std::cout << fmt::format("whole: median {:.0f} MB/s", rates[rates.size() / 2]) << std::endl;
  return ok && rates[rates.size() / 2] >= 100;
}

bool together(const vb::StartedVrn& vrn) {
  std::vector<Read> reads(4);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (auto& r : reads) threads.emplace_back([&] { r = readAll(vrn.Port(), kLongest); });
  for (auto& t : threads) t.join();
  bool ok = true;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const Answer& a = reads[i].answer;
    std::cout << fmt::format("together, client {}: {} {}, {}, {:.2f} s", i + 1, a.Status(),
                             a.WholeList() ? "whole" : "NOT WHOLE", mb(static_cast<double>(a.Bytes())),
                             reads[i].seconds)
              << std::endl;
    ok = ok && a.Status() == 200 && a.WholeList() && a.Bytes() == reads[0].answer.Bytes();
  }
  std::cout << fmt::format("together: all four in {:.2f} s", secondsSince(start)) << std::endl;
  return ok;
}

// One client that asks for the list again and again and closes once the
// head came.
void looper(int port, const std::atomic<bool>& stop, Statuses& statuses, int& asked) {
  while (!stop) {
    const int fd = connectFrom(port, "127.0.0.2", 4096);
    if (fd < 0 || !sendAll(fd, request(kLongest, false))) {
      if (fd >= 0) ::close(fd);
      statuses.Add(0);
      std::this_thread::sleep_for(10ms);
      continue;
    }
    ++asked;
    pollfd p{fd, POLLIN, 0};
    char line[12];
    if (::poll(&p, 1, 10000) > 0 && ::recv(fd, line, sizeof line, MSG_PEEK) == static_cast<ssize_t>(sizeof line)) {
      statuses.Add(std::atoi(line + 9));
    } else {
      statuses.Add(0);
    }
    ::close(fd);
  }
}

// A client that reads the list at bytesPerSecond, a tenth ten times a
// second, and asks again once its answer ended (whole, or cut: counted).
void slowReader(int port, const std::string& from, std::size_t bytesPerSecond, int mss, const std::atomic<bool>& stop,
                Statuses& statuses, int& cut, std::size_t& taken, double& keptFor) {
  std::vector<char> buf(std::max<std::size_t>(1, bytesPerSecond / 10));
  while (!stop) {
    const auto start = Clock::now();
    const int fd = connectFrom(port, from, 0, mss);
    if (fd < 0 || !sendAll(fd, request(kLongest, false))) {
      if (fd >= 0) ::close(fd);
      statuses.Add(0);
      std::this_thread::sleep_for(1s);
      continue;
    }
    Answer a;
    auto next = Clock::now();
    bool open = true;
    while (!stop && open) {
      next += 100ms;
      std::this_thread::sleep_until(next);
      for (std::size_t want = buf.size(); want > 0 && open;) {
        const ssize_t n = ::recv(fd, buf.data(), want, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          a.Closed();
          open = false;
          break;
        }
        if (n < 0) break;  // nothing yet: the rest next time
        taken += static_cast<std::size_t>(n);
        want -= static_cast<std::size_t>(n);
        if (!a.Feed(buf.data(), static_cast<std::size_t>(n))) open = false;
      }
    }
    keptFor = secondsSince(start);
    statuses.Add(a.Status());
    if (!a.Complete() && !stop) ++cut;
    ::close(fd);
  }
}

bool hostile(const vb::StartedVrn& vrn, int seconds) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  Statuses loopStatuses, slowStatuses, smallStatuses, caseListStatuses;
  int asked = 0;
  threads.emplace_back([&] { looper(vrn.Port(), stop, loopStatuses, asked); });
  constexpr int kSlow = 7;
  std::vector<int> cuts(kSlow);
  std::vector<std::size_t> taken(kSlow);
  std::vector<double> kept(kSlow);
  for (int i = 0; i < kSlow; ++i) {
    threads.emplace_back([&, i] {
      slowReader(vrn.Port(), i < 4 ? "127.0.0.3" : "127.0.0.4", 16 << 10, 0, stop, slowStatuses, cuts[i], taken[i],
                 kept[i]);
    });
  }
  // Let them settle in before the measured clients come.
  std::this_thread::sleep_for(2s);
  std::mutex mu;
  std::vector<double> small;
  std::size_t smallBytes = 0;
  int smallFailed = 0;
  threads.emplace_back([&] {
    while (!stop) {
      const Read r = readAll(vrn.Port(), kSmall, "127.0.0.9");
      smallStatuses.Add(r.answer.Status());
      {
        std::lock_guard lock(mu);
        if (r.answer.Status() == 200 && r.answer.WholeList()) {
          small.push_back(r.seconds * 1000);
          smallBytes = r.answer.Bytes();
        } else {
          ++smallFailed;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<Read> caseLists;
  threads.emplace_back([&] {
    while (!stop) {
      Read r = readAll(vrn.Port(), kCaseList, "127.0.0.10");
      caseListStatuses.Add(r.answer.Status());
      std::lock_guard lock(mu);
      caseLists.push_back(std::move(r));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();

  std::cout << fmt::format("hostile: the looping client asked {} times: {}", asked, loopStatuses.Summary())
            << std::endl;
  int allCuts = 0;
  std::size_t allTaken = 0;
  for (int i = 0; i < kSlow; ++i) {
    allCuts += cuts[i];
    allTaken += taken[i];
  }
  std::cout << fmt::format("hostile: the seven at 16 KiB/s: {}; took {} in all ({:.1f} KiB/s each), {} cut", slowStatuses.Summary(),
                           mb(static_cast<double>(allTaken)),
                           static_cast<double>(allTaken) / kSlow / (seconds + 2) / 1024, allCuts)
              << std::endl;
  std::cout << fmt::format("hostile: the small list ({} bytes) from another address: {}; {}; {} not 200 or not whole",
                           smallBytes, smallStatuses.Summary(), percentiles(small), smallFailed)
              << std::endl;
  bool caseListsOK = !caseLists.empty();
  std::vector<double> caseListSeconds;
  for (const auto& r : caseLists) {
    caseListsOK = caseListsOK && r.answer.Status() == 200 && r.answer.WholeList();
    caseListSeconds.push_back(r.seconds * 1000);
  }
  std::cout << fmt::format("hostile: the case list ({}) from another address: {}; {}; {}",
                           caseLists.empty() ? std::string("-") : mb(static_cast<double>(caseLists.front().answer.Bytes())),
                           caseListStatuses.Summary(), percentiles(caseListSeconds),
                           caseListsOK ? "all whole" : "NOT ALL 200 AND WHOLE")
              << std::endl;
  std::vector<double> sorted = small;
  std::sort(sorted.begin(), sorted.end());
  const double p95 = sorted.empty() ? 1e9 : sorted[sorted.size() * 95 / 100];
  return caseListsOK && smallFailed == 0 && p95 <= 50;
}

bool readers(const vb::StartedVrn& vrn, int seconds) {
  struct Reader {
    const char* what;
    std::size_t rate;
    int mss;
    Statuses statuses;
    int cut = 0;
    std::size_t taken = 0;
    double kept = 0;
  };
  Reader rs[] = {{"4.2 KiB/s, loopback MSS", 4300, 0, {}},
                 {"8 KiB/s, loopback MSS", 8 << 10, 0, {}},
                 {"4.2 KiB/s, MSS 1,400", 4300, 1400, {}},
                 {"8 KiB/s, MSS 1,400", 8 << 10, 1400, {}}};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(rs); ++i) {
    threads.emplace_back([&, i] {
      slowReader(vrn.Port(), fmt::format("127.0.1.{}", i + 1), rs[i].rate, rs[i].mss, stop, rs[i].statuses, rs[i].cut,
                 rs[i].taken, rs[i].kept);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  bool ok = true;
  for (const auto& r : rs) {
    std::cout << fmt::format("readers, {}: {}; {}, took {} ({:.2f} KiB/s) over {:.0f} s", r.what, r.statuses.Summary(),
                             r.cut == 0 ? "kept" : fmt::format("CUT {} times", r.cut),
                             mb(static_cast<double>(r.taken)), static_cast<double>(r.taken) / 1024 / seconds, r.kept)
              << std::endl;
    ok = ok && r.cut == 0;
  }
  return ok;
}

struct Settings {
  int cases = 10000;
  std::string db;
  std::string phases = "whole,together,hostile,readers";
  int runs = 3;
  int seconds = 30;
  int readSeconds = 120;
  std::string pin = "12,13";
  std::string vrn = VRN_BINARY;
};

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  vb::ReadFlags(argc, argv,
                {{"cases", [&](const std::string& v) { s.cases = std::atoi(v.c_str()); }},
                 {"db", [&](const std::string& v) { s.db = fs::absolute(v).string(); }},
                 {"phases", [&](const std::string& v) { s.phases = v; }},
                 {"runs", [&](const std::string& v) { s.runs = std::max(1, std::atoi(v.c_str())); }},
                 {"seconds", [&](const std::string& v) { s.seconds = std::max(1, std::atoi(v.c_str())); }},
                 {"read-seconds", [&](const std::string& v) { s.readSeconds = std::max(1, std::atoi(v.c_str())); }},
                 {"pin", [&](const std::string& v) { s.pin = v; }},
                 {"vrn", [&](const std::string& v) { s.vrn = fs::absolute(v).string(); }}});
  fs::path database = s.db;
  if (database.empty()) {
    fs::create_directories(VRN_FIXTURES);
    database = vb::ScaleFixture(s.cases, VRN_FIXTURES, vrn::platform::testutil::SourceDir());
  }
  std::cout << fmt::format("database {} ({}), vrn {} pinned to {}", database.string(),
                           mb(static_cast<double>(fs::file_size(database))), s.vrn, s.pin)
            << std::endl;
  const vb::StartedVrn vrn(
      s.vrn, {"/usr/bin/taskset", "-c", s.pin},
      [&](const fs::path& base) {
        fs::create_directories(base.parent_path() / "data");
        fs::copy_file(database, base.parent_path() / "data" / "vrn.db");
      },
      std::chrono::seconds(600));
  if (!vrn.Started()) return 1;

  bool ok = true;
  const auto phase = [&](const std::string& name) { return ("," + s.phases + ",").find("," + name + ",") != std::string::npos; };
  // The database's pages come from the disk's cache in every phase alike.
  if (phase("whole") || phase("together")) readAll(vrn.Port(), kLongest);
  if (phase("whole")) ok = whole(vrn, s.runs) && ok;
  if (phase("together")) ok = together(vrn) && ok;
  if (phase("hostile")) ok = hostile(vrn, s.seconds) && ok;
  if (phase("readers")) ok = readers(vrn, s.readSeconds) && ok;
  // The errors vrn logged, each kind once with its count.
  std::map<std::string, int> errors;
  std::istringstream log(vrn.Log());
  for (std::string line; std::getline(log, line);) {
    if (line.find("[error]") == std::string::npos && line.find("Caused by") == std::string::npos) continue;
    const auto at = line.find("] ", line.find("[error]") == std::string::npos ? 0 : line.find("[error]"));
    ++errors[line.substr(at == std::string::npos ? 0 : at + 2, 160)];
  }
  for (const auto& [text, n] : errors) std::cout << fmt::format("vrn logged {} x{}", text, n) << std::endl;
  std::cout << (ok ? "within the budgets" : "NOT within the budgets") << std::endl;
  return ok ? 0 : 1;
}
