// Each request of a big project over HTTP, beside the plain SQL of its
// answer: the built vrn starts on 127.0.0.1 over a copy of the data set of
// bench/fixture/scale.h (made once and kept in the build folder), pinned to
// two cores, and one keep-alive connection asks each request a number of
// times in a row. A run asks every request of the table once in turn, of
// every binary given, so that the runs of two builds interleave; the figures
// are the medians over the runs of each run's p50 and p95, the server's
// processor time per request (user and system; for the long answers, whose
// reads run on threads of their own, of the whole process, to the clock
// tick), and the plain SQL's p50.
//
//   bench_scale [--cases=10000] [--runs=5] [--requests=20] [--pin=8,9]
//               [--binary=vrn]... [--db=file] [--in-place] [--dump=folder] [--only=text]
//
// Run it pinned to two other cores (taskset -c 4,5 bench_scale ...). With
// --db it uses that database file instead of the kept data set (copied, so
// that a newer build's migrations never reach the file); with --dump it
// writes each answer's body into the folder, one file a request, so that the
// answers of two builds on the same file can be compared byte for byte
// (diff -r). Two binaries given at once must answer alike, byte for byte;
// the bench fails otherwise. --in-place serves the file itself instead of a
// copy, for a disk without room for one (one binary only: the file is then
// migrated to its schema).
//
// Before the requests, the kept tables of each server's database (the
// newest versions and runs that the writes keep) are checked against a full
// recomputation from the stored versions and runs; the bench fails when a
// row differs.
//
// Budgets (p50 on 2 cores at 10,000 / 50,000 cases): dashboard 100 / 500 ms,
// case list 50 / 250 ms, protocol list p95 50 ms at 50,000, CI endpoint
// 20 / 40 ms; a protocol page, its PDF, the sequence protocol page and the
// case page as fast for the test of 2,331 runs as for one of 10; the case
// protocols as JSON (about 150 MB at 10,000 cases) at 100 MB/s or more, the
// whole answer over HTTP. Answers of a megabyte and more are also given as
// their rate; those of seconds each are asked at most 3 times a run.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../fixture/scale.h"
#include "../server/started.h"
#include "anchors.h"
#include "client.h"
#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"
#include "store/kept_newest.h"

namespace {

namespace fs = std::filesystem;
namespace vb = vrn::bench;

struct Target {
  std::string name;
  std::string method;
  std::string path;
  std::string body;
  std::string contentType;
  // Requests a run asks at most (answers of seconds each are asked fewer
  // times than --requests says), 0 for no limit.
  int most = 0;
};

// Answers of a hundred megabytes and more take seconds each.
constexpr int kLongAnswers = 3;

constexpr const char* kForm = "application/x-www-form-urlencoded";

std::string escaped(const std::string& name) {
  std::string out;
  for (const char c : name) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

std::vector<Target> targets() {
  const std::string p = fmt::format("/{}/{}", vb::kScaleOwner, vb::kScaleProject);
  const std::string light = escaped(vb::ScaleCaseName(1));
  const std::string heavy = escaped(vb::ScaleCaseName(0));
  const std::string heavySequence = escaped(vb::ScaleSequenceName(0));
  return {
      {"protocol page, 10 runs", "GET", p + "/protocols/testcases/" + light + "/5", "", ""},
      {"protocol page, 2,331 runs", "GET", p + "/protocols/testcases/" + heavy + "/1000", "", ""},
      // Run n was recorded on version 1 + n % 3.
      {"protocol PDF, 10 runs", "POST", p + "/protocols/testcases/" + light + "/5/pdf", "protocolNr=5&testVersion=3",
       kForm},
      {"protocol PDF, 2,331 runs", "POST", p + "/protocols/testcases/" + heavy + "/1000/pdf",
       "protocolNr=1000&testVersion=2", kForm},
      {"sequence protocol, 1 run", "GET", p + "/protocols/testsequences/" + escaped(vb::ScaleSequenceName(1)) + "/1",
       "", ""},
      {"sequence protocol, 2,000 runs", "GET", p + "/protocols/testsequences/" + heavySequence + "/1000", "", ""},
      {"case page, 10 runs", "GET", p + "/testcases/" + light + "/", "", ""},
      {"case page, 2,331 runs", "GET", p + "/testcases/" + heavy + "/", "", ""},
      {"dashboard", "GET", p + "/dashboard/", "", ""},
      {"case list", "GET", p + "/testcases/", "", ""},
      {"protocol list", "GET", p + "/protocols/", "", ""},
      {"CI endpoint, v1", "POST", p + "/ci", fmt::format(R"({{"Version":"v1","Token":"{}"}})", vb::kScaleToken),
       "application/json"},
      {"case protocols as JSON", "GET", p + "/protocols/testcases/", "", "", kLongAnswers},
      {"protocols of a case as JSON, 10 runs", "GET", p + "/protocols/testcases/" + light, "", ""},
      {"sequence protocols as JSON", "GET", p + "/protocols/testsequences/", "", "", kLongAnswers},
      {"case list as JSON", "GET", p + "/testcases/json", "", "", kLongAnswers},
      {"sequence list as JSON", "GET", p + "/testsequences/json", "", "", kLongAnswers},
      {"project download", "POST", p + "/settings/project/export", "", kForm, kLongAnswers},
  };
}

// The processor time of all the process's threads that run, to the
// nanosecond (the scheduler's own count, finer than the clock ticks of
// /proc/<pid>/stat).
double threadSeconds(int pid) {
  double ns = 0;
  for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid))) {
    std::ifstream stat(task.path() / "schedstat");
    double running = 0;
    if (stat >> running) ns += running;
  }
  return ns / 1e9;
}

// The processor time of the whole process so far, the threads that ended
// too (those a long answer starts for itself), in clock ticks: fine enough
// for answers of a tenth of a second and more.
double processSeconds(int pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

std::string ms(double seconds) { return fmt::format("{:.2f} ms", seconds * 1e3); }

// What one binary answered for one request over the runs.
struct Figures {
  std::vector<double> p50, p95, cpu;
  int status = 0;
  std::string body;
  bool differed = false;
};

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--" + name + "=", 0) == 0) return a.substr(name.size() + 3);
  }
  return fallback;
}

std::vector<std::string> options(int argc, char** argv, const std::string& name) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--" + name + "=", 0) == 0) out.push_back(a.substr(name.size() + 3));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = std::stoi(option(argc, argv, "cases", "10000"));
  const int runs = std::max(1, std::stoi(option(argc, argv, "runs", "5")));
  const int requests = std::max(1, std::stoi(option(argc, argv, "requests", "20")));
  const std::string pin = option(argc, argv, "pin", "8,9");
  const std::string only = option(argc, argv, "only", "");
  const fs::path dump = option(argc, argv, "dump", "");
  bool inPlace = false;
  for (int i = 1; i < argc; ++i) inPlace = inPlace || std::string(argv[i]) == "--in-place";
  std::vector<std::string> binaries = options(argc, argv, "binary");
  if (binaries.empty()) binaries.push_back(VRN_BINARY);
  if (inPlace && binaries.size() > 1) {
    std::cerr << "--in-place serves one binary\n";
    return 2;
  }
  for (auto& b : binaries) b = fs::absolute(b).string();

  fs::path database = option(argc, argv, "db", "");
  if (database.empty()) {
    fs::create_directories(VRN_FIXTURES);
    database = vb::ScaleFixture(cases, VRN_FIXTURES, vrn::platform::testutil::SourceDir());
  }
  std::cout << fmt::format("database {} ({:.0f} MB)", database.string(),
                           static_cast<double>(fs::file_size(database)) / 1e6)
            << std::endl;

  std::vector<std::unique_ptr<vb::StartedVrn>> servers;
  for (const auto& binary : binaries) {
    servers.push_back(std::make_unique<vb::StartedVrn>(
        binary, std::vector<std::string>{"/usr/bin/taskset", "-c", pin},
        [&](const fs::path& base) {
          fs::create_directories(base.parent_path() / "data");
          if (inPlace) {
            fs::create_hard_link(database, base.parent_path() / "data" / "vrn.db");
          } else {
            fs::copy_file(database, base.parent_path() / "data" / "vrn.db");
          }
        },
        std::chrono::seconds(600)));
    if (!servers.back()->Started()) return 1;
  }

  // The kept tables of each server's database, as its migrations filled
  // them, against a full recomputation (a build before them has none).
  for (std::size_t b = 0; b < servers.size(); ++b) {
    vrn::platform::mapper::Engine e(servers[b]->Dir().Path() / "data" / "vrn.db");
    if (e.Query("SELECT count(*) AS n FROM sqlite_master WHERE name = 'newest_case_versions'")[0].Int("n") == 0) {
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto differences = vrn::store::KeptNewestDifferences(e);
    std::cout << fmt::format("[{}] kept tables against a recomputation: {} rows differ ({:.1f} s)", b,
                             differences.size(),
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
              << std::endl;
    for (std::size_t i = 0; i < std::min<std::size_t>(differences.size(), 5); ++i) std::cout << "  " << differences[i] << "\n";
    if (!differences.empty()) return 1;
  }

  std::vector<Target> table;
  for (const auto& t : targets()) {
    if (only.empty() || t.name.find(only) != std::string::npos) table.push_back(t);
  }
  std::map<std::string, std::vector<Figures>> figures;
  std::map<std::string, std::vector<double>> anchorTimes;
  std::map<std::string, std::size_t> anchorRows;
  vb::AnchorRunner anchors(servers.front()->Dir().Path() / "data" / "vrn.db");
  bool ok = true;

  for (int run = 0; run < runs; ++run) {
    for (const Target& t : table) {
      auto& byBinary = figures[t.name];
      byBinary.resize(servers.size());
      const int asked = t.most > 0 ? std::min(requests, t.most) : requests;
      for (std::size_t b = 0; b < servers.size(); ++b) {
        vb::Connection c(servers[b]->Port());
        Figures& f = byBinary[b];
        const auto cpuSeconds = t.most > 0 ? processSeconds : threadSeconds;
        std::vector<double> times;
        // The first answer warms the caches and is not counted.
        for (int i = 0; i <= asked; ++i) {
          const double before = i == 1 ? cpuSeconds(servers[b]->Pid()) : 0;
          if (i == 1) f.cpu.push_back(-before);
          const auto x = c.Send(t.method, t.path, t.body, t.contentType);
          if (!x) {
            std::cerr << t.name << ": no answer\n";
            return 1;
          }
          if (i > 0) times.push_back(x->seconds);
          if (run == 0 && i == 0) {
            f.status = x->status;
            f.body = x->body;
          } else if (x->body != f.body) {
            f.differed = true;
          }
        }
        f.cpu.back() = (f.cpu.back() + cpuSeconds(servers[b]->Pid())) / asked;
        f.p50.push_back(quantile(times, 0.5));
        f.p95.push_back(quantile(times, 0.95));
      }
      for (const auto& a : vb::ScaleAnchors()) {
        if (a.name != t.name) continue;
        std::vector<double> times;
        for (int i = 0; i <= asked; ++i) {
          const double s = anchors.Run(a, anchorRows[a.name]);
          if (i > 0) times.push_back(s);
        }
        anchorTimes[a.name].push_back(quantile(times, 0.5));
      }
    }
  }

  std::cout << fmt::format("{} cases, {} runs of {} requests each, medians over the runs; vrn on cores {}", cases,
                           runs, requests, pin)
            << std::endl;
  for (const Target& t : table) {
    const auto& byBinary = figures[t.name];
    for (std::size_t b = 0; b < byBinary.size(); ++b) {
      const Figures& f = byBinary[b];
      std::string line = fmt::format("{:<30} {} p50 {:>10}  p95 {:>10}  cpu {:>10}/req  {} bytes, status {}", t.name,
                                     servers.size() > 1 ? fmt::format("[{}]", b) : std::string(),
                                     ms(quantile(f.p50, 0.5)), ms(quantile(f.p95, 0.5)), ms(quantile(f.cpu, 0.5)),
                                     f.body.size(), f.status);
      // A long answer is sized by its rate: bytes over the p50 of the whole answer.
      if (f.body.size() >= (1 << 20)) {
        line += fmt::format("  {:.0f} MB/s", static_cast<double>(f.body.size()) / 1e6 / quantile(f.p50, 0.5));
      }
      if (f.differed) line += "  ANSWERS DIFFERED between requests";
      if (b > 0 && (f.body != byBinary[0].body || f.status != byBinary[0].status)) {
        line += "  ANSWER DIFFERS from [0]";
        ok = false;
      }
      std::cout << line << std::endl;
    }
    if (anchorTimes.contains(t.name)) {
      std::cout << fmt::format("{:<30}   plain SQL p50 {:>10}  ({} rows)", "", ms(quantile(anchorTimes[t.name], 0.5)),
                               anchorRows[t.name])
                << std::endl;
    }
    if (!dump.empty()) {
      fs::create_directories(dump);
      std::string file;
      for (const char c : t.name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
      for (std::size_t b = 0; b < byBinary.size(); ++b) {
        std::ofstream out(dump / fmt::format("{}{}.txt", file, b == 0 ? "" : fmt::format(".{}", b)), std::ios::binary);
        out << byBinary[b].status << "\n" << byBinary[b].body;
      }
    }
  }
  return ok ? 0 : 1;
}
