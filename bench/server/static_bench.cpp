// The static path of the built server beside another web server: a file of
// 4 KiB below /static/, served by vrn and, when its path is given, by nginx
// from the same folder, each pinned to the same cores, with wrk on other
// cores at 64, 256 and 1,024 connections. The servers take turns, round by
// round, so that a machine whose load changes meanwhile treats both alike.
// Prints each run's requests per second, the median of each server and the
// ratio vrn / nginx, and beside them the processor time each server spent
// per request (its processes' user and system time, and the user time
// alone: what the server's own code costs beside the system's work on the
// sockets), which a machine busy with other work disturbs less than the rates.
//
//   bench_server_static [--seconds=N] [--rounds=N] [--cores=LIST] [--wrk-cores=LIST]
//                       [--nginx=PATH] [--vrn=PATH]
//
// Defaults: 5 s, 3 rounds, cores 0-1 for the servers, 2-5 for wrk.
// Budget: vrn at least as fast as nginx (1.0) at every connection count.

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flags.h"
#include "platform/testutil/testutil.h"
#include "started.h"

namespace {

namespace tu = vrn::platform::testutil;
namespace fs = std::filesystem;

constexpr const char* kFile = "/static/bench-4k.css";

struct Settings {
  int seconds = 5;
  int rounds = 3;
  std::string cores = "0-1";
  std::string wrkCores = "2-5";
  std::string nginx;
  std::string vrn = VRN_BINARY;
};

Settings settingsFrom(int argc, char** argv) {
  Settings s;
  vrn::bench::ReadFlags(argc, argv,
                        {{"seconds", [&](const std::string& v) { s.seconds = std::max(1, std::atoi(v.c_str())); }},
                         {"rounds", [&](const std::string& v) { s.rounds = std::max(1, std::atoi(v.c_str())); }},
                         {"cores", [&](const std::string& v) { s.cores = v; }},
                         {"wrk-cores", [&](const std::string& v) { s.wrkCores = v; }},
                         {"nginx", [&](const std::string& v) { s.nginx = v; }},
                         {"vrn", [&](const std::string& v) { s.vrn = v; }}});
  return s;
}

// The number of cores a list such as "0-1" or "0,2,4" names.
int coresIn(const std::string& list) {
  int n = 0;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string part = list.substr(at, comma - at);
    const std::size_t dash = part.find('-');
    n += dash == std::string::npos ? 1 : std::atoi(part.c_str() + dash + 1) - std::atoi(part.c_str()) + 1;
    at = comma + 1;
  }
  return std::max(1, n);
}

double wrkRate(const Settings& s, int port, int connections, std::string& out) {
  const std::string command =
      fmt::format("timeout {} taskset -c {} wrk -t4 -c{} -d{}s http://127.0.0.1:{}{} 2>&1", s.seconds + 30,
                  s.wrkCores, connections, s.seconds, port, kFile);
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  std::smatch rate;
  if (!std::regex_search(out, rate, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
    std::cerr << "wrk failed:\n" << out;
    return 0;
  }
  if (out.find("Non-2xx") != std::string::npos) std::cerr << "answers other than 200:\n" << out;
  return std::stod(rate[1].str());
}

// Processor time in clock ticks.
struct Ticks {
  long long user = 0;
  long long system = 0;
};

// The processor time of a process and of its children that still run:
// nginx answers in worker processes below its master.
Ticks cpuTicks(int pid) {
  const auto ticksOf = [](const fs::path& stat, int& parent) -> Ticks {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    long long ppid = 0, skip = 0, user = 0, system = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> user >> system;
    parent = static_cast<int>(ppid);
    return {user, system};
  };
  int parent = 0;
  Ticks total = ticksOf(fmt::format("/proc/{}/stat", pid), parent);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const Ticks ticks = ticksOf(entry.path() / "stat", parent);
    if (parent == pid) {
      total.user += ticks.user;
      total.system += ticks.system;
    }
  }
  return total;
}

struct Run {
  double rate = 0;          // requests per second
  double microseconds = 0;  // the server's processor time per request
  double user = 0;          // of which user time
};

Run wrkRun(const Settings& s, int port, int pid, int connections) {
  const Ticks before = cpuTicks(pid);
  Run run;
  std::string out;
  run.rate = wrkRate(s, port, connections, out);
  std::smatch requests;
  if (std::regex_search(out, requests, std::regex(R"((\d+) requests in)")) && std::stod(requests[1].str()) > 0) {
    const Ticks after = cpuTicks(pid);
    const double perRequest = 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK)) / std::stod(requests[1].str());
    run.user = static_cast<double>(after.user - before.user) * perRequest;
    run.microseconds = run.user + static_cast<double>(after.system - before.system) * perRequest;
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// nginx serving the base path, with the settings a static site would use.
std::unique_ptr<tu::Process> startNginx(const Settings& s, const tu::TempDir& tmp, const fs::path& base, int port) {
  const auto conf = tmp.Write("nginx/nginx.conf", fmt::format(R"(
worker_processes {};
daemon off;
master_process on;
user root;
pid {}/nginx/nginx.pid;
error_log {}/nginx/error.log;
events {{ worker_connections 8192; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000;
  types {{ text/css css; }}
  client_body_temp_path {}/nginx;
  server {{
    listen 127.0.0.1:{};
    root {};
  }}
}}
)",
                                                              coresIn(s.cores), tmp.Path().string(), tmp.Path().string(),
                                                              tmp.Path().string(), port, base.string()));
  auto p = std::make_unique<tu::Process>("/usr/bin/taskset",
                                         std::vector<std::string>{"-c", s.cores, s.nginx, "-c", conf.string()});
  if (!tu::WaitForPort(port)) {
    std::cerr << "nginx did not start:\n" << p->Stderr();
    return nullptr;
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings s = settingsFrom(argc, argv);
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }
  const vrn::bench::StartedVrn vrn(s.vrn, {"/usr/bin/taskset", "-c", s.cores}, [](const fs::path& base) {
    std::ofstream(base / "static/bench-4k.css") << std::string(4095, 'a') << "\n";
  });
  if (!vrn.Started()) return 1;
  const int vrnPort = vrn.Port();
  const tu::TempDir& tmp = vrn.Dir();
  const fs::path& base = vrn.Base();
  std::unique_ptr<tu::Process> nginx;
  const int nginxPort = tu::FreePort();
  if (!s.nginx.empty() && !(nginx = startNginx(s, tmp, base, nginxPort))) return 1;

  std::cout << fmt::format("{} B file, servers on cores {}, wrk on {}, {} s per run, {} rounds", 4096, s.cores,
                           s.wrkCores, s.seconds, s.rounds)
            << std::endl;
  std::map<int, std::vector<Run>> vrnRuns, nginxRuns;
  for (int round = 0; round < s.rounds; ++round) {
    for (const int connections : {64, 256, 1024}) {
      vrnRuns[connections].push_back(wrkRun(s, vrnPort, vrn.Pid(), connections));
      const Run& v = vrnRuns[connections].back();
      std::string line = fmt::format("round {} {:>4} connections: vrn {:>9.0f} ({:.1f} us, {:.1f} user)", round + 1,
                                     connections, v.rate, v.microseconds, v.user);
      if (nginx) {
        nginxRuns[connections].push_back(wrkRun(s, nginxPort, nginx->Pid(), connections));
        const Run& n = nginxRuns[connections].back();
        line += fmt::format("   nginx {:>9.0f} ({:.1f} us, {:.1f} user)", n.rate, n.microseconds, n.user);
      }
      std::cout << line << std::endl;
    }
  }
  const auto medianOf = [](const std::vector<Run>& runs, double Run::*figure) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*figure);
    return median(v);
  };
  for (const int connections : {64, 256, 1024}) {
    const double v = medianOf(vrnRuns[connections], &Run::rate);
    const double vt = medianOf(vrnRuns[connections], &Run::microseconds);
    const double vu = medianOf(vrnRuns[connections], &Run::user);
    std::string line = fmt::format("median {:>4} connections: vrn {:>9.0f} req/s, {:.1f} us a request ({:.1f} user)",
                                   connections, v, vt, vu);
    if (nginx) {
      const double n = medianOf(nginxRuns[connections], &Run::rate);
      const double nt = medianOf(nginxRuns[connections], &Run::microseconds);
      const double nu = medianOf(nginxRuns[connections], &Run::user);
      line += fmt::format("; nginx {:>9.0f} req/s, {:.1f} us ({:.1f} user); vrn/nginx {:.2f} (budget 1.00), by time {:.2f}",
                          n, nt, nu, n > 0 ? v / n : 0, vt > 0 ? nt / vt : 0);
    }
    std::cout << line << std::endl;
  }
  // Its master takes the workers along only when asked to stop; killed, it leaves them running.
  if (nginx) {
    ::kill(nginx->Pid(), SIGTERM);
    nginx->Wait(std::chrono::seconds(10));
  }
  return 0;
}
