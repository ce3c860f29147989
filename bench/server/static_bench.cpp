// The static path of the built server beside another web server: a file of
// 4 KiB below /static/, served by vrn and, when its path is given, by nginx
// from the same folder, each pinned to the same cores, with wrk on other
// cores at 64, 256 and 1,024 connections. The servers take turns, round by
// round, so that a machine whose load changes meanwhile treats both alike.
// Prints each run's requests per second, the median of each server and the
// ratio vrn / nginx.
//
//   bench_server_static [--seconds=N] [--rounds=N] [--cores=LIST] [--wrk-cores=LIST]
//                       [--nginx=PATH] [--vrn=PATH]
//
// Defaults: 5 s, 3 rounds, cores 0-1 for the servers, 2-5 for wrk.
// Budget: vrn at least 0.8 of nginx at every connection count.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string("--") + name + "=";
      if (arg.rfind(prefix, 0) != 0) return std::nullopt;
      return arg.substr(prefix.size());
    };
    if (auto v = value("seconds")) s.seconds = std::max(1, std::atoi(v->c_str()));
    if (auto v = value("rounds")) s.rounds = std::max(1, std::atoi(v->c_str()));
    if (auto v = value("cores")) s.cores = *v;
    if (auto v = value("wrk-cores")) s.wrkCores = *v;
    if (auto v = value("nginx")) s.nginx = *v;
    if (auto v = value("vrn")) s.vrn = *v;
  }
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

double wrkRate(const Settings& s, int port, int connections) {
  const std::string command =
      fmt::format("timeout {} taskset -c {} wrk -t4 -c{} -d{}s http://127.0.0.1:{}{} 2>&1", s.seconds + 30,
                  s.wrkCores, connections, s.seconds, port, kFile);
  std::string out;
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
  std::map<int, std::vector<double>> vrnRates, nginxRates;
  for (int round = 0; round < s.rounds; ++round) {
    for (const int connections : {64, 256, 1024}) {
      vrnRates[connections].push_back(wrkRate(s, vrnPort, connections));
      std::string line = fmt::format("round {} {:>4} connections: vrn {:>9.0f}", round + 1, connections,
                                     vrnRates[connections].back());
      if (nginx) {
        nginxRates[connections].push_back(wrkRate(s, nginxPort, connections));
        line += fmt::format("   nginx {:>9.0f}", nginxRates[connections].back());
      }
      std::cout << line << std::endl;
    }
  }
  for (const int connections : {64, 256, 1024}) {
    const double v = median(vrnRates[connections]);
    std::string line = fmt::format("median {:>4} connections: vrn {:>9.0f} req/s", connections, v);
    if (nginx) {
      const double n = median(nginxRates[connections]);
      line += fmt::format(", nginx {:>9.0f} req/s, vrn/nginx {:.2f} (budget 0.80)", n, n > 0 ? v / n : 0);
    }
    std::cout << line << std::endl;
  }
  return 0;
}
