// Pages of a project under load on the built server over loopback: vrn
// starts on 127.0.0.1 over a database that holds the sample world (its
// accounts, projects and cases, stored through the stores), and wrk asks a
// visitor's pages of the first sample project with 64 connections for a few
// seconds each (the first argument, 3 by default): a case page, the case
// list, the protocol list, and beside them the 404 page, which reads no
// store. Prints requests per second and the 99th percentile of each run,
// and the processor time vrn spent per request (user and system), which a
// shared machine's load sways less than the rate; the medians of the runs
// when more than one is asked (the third argument).
//
//   bench_server_pages [seconds] [vrn binary, default the one built beside it] [runs, default 1]
//                      [cores of vrn, such as 8,9] [cores of wrk, such as 4-7]
//
// Budget, vrn pinned to two cores and wrk on others: the case page at 64
// connections answers at least 5,000 requests a second, at no more than
// 400 us of processor time a request.
//
// To check that a change of the reads or the pages leaves every answer as
// it was, the same program writes the pages of the sample world as files:
//
//   bench_server_pages --dump <database folder> <output folder> [vrn binary]
//
// The database folder is filled with the sample world when it holds none,
// and copied for each run, so that two builds answer from the same stored
// rows (the sample world's time stamps are those of its making). vrn then
// serves the pages of every sample project (lists, case pages and their
// tabs, members, settings, new tests, fragments and full pages, protocol
// lists with and without a chosen test), the project's JSON and its export
// to a visitor and to each sample account signed in; every answer goes into
// its own file, status line first. Compare two output folders with diff -r.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http/escape.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/dummydata/dummydata.h"
#include "store/projects.h"
#include "store/users.h"
#include "started.h"

namespace {

namespace dummy = vrn::store::dummydata;

// The sample world into the database of the data directory, made as vrn
// would make it at its start. A project gets every SUT version that one of
// its cases names, so that each case can be stored.
void storeSampleWorld(const std::filesystem::path& dataDir, const std::filesystem::path& base) {
  vrn::store::InitializeDatabase(dataDir, base);
  auto& e = vrn::store::engine();
  const vrn::store::UsersSQL users(e);
  for (const auto& u : dummy::Users) users.Add(u);
  const vrn::store::ProjectsSQL projects(e);
  for (auto p : dummy::Projects) {
    for (const auto& c : dummy::Cases) {
      if (c.Project != p.ID()) continue;
      for (const auto& v : c.TestCaseVersions) {
        for (const auto& [name, version] : v.Versions) p.EditVersions().try_emplace(name, version);
      }
    }
    projects.Add(p);
  }
  const vrn::store::CasesSQL cases(e);
  for (auto c : dummy::Cases) cases.Add(c);
}

struct Run {
  double rate = 0;
  double requests = 0;
  std::string line;
};

// The processor time the process has used so far, in seconds.
double cpuSeconds(int pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// wrk's requests per second and 99th percentile.
Run wrk(int port, const std::string& target, int connections, int seconds, const std::string& cores) {
  const std::string pin = cores.empty() ? "" : "taskset -c " + cores + " ";
  const std::string command = fmt::format("timeout {} {}wrk --latency -t4 -c{} -d{}s http://127.0.0.1:{}{} 2>&1",
                                          seconds + 30, pin, connections, seconds, port, target);
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  std::smatch rate, p99, errors, non2xx, requests;
  const bool ok = std::regex_search(out, rate, std::regex(R"(Requests/sec:\s+([0-9.]+))")) &&
                  std::regex_search(out, p99, std::regex(R"(99%\s+([0-9.]+\w+))"));
  if (!ok) return {0, 0, "wrk failed:\n" + out};
  Run r{std::stod(rate[1].str()), 0, fmt::format("{:>9} req/s, p99 {}", rate[1].str(), p99[1].str())};
  if (std::regex_search(out, requests, std::regex(R"(([0-9]+) requests in)"))) r.requests = std::stod(requests[1].str());
  if (std::regex_search(out, errors, std::regex(R"(Socket errors:[^\n]*)"))) r.line += ", " + errors[0].str();
  if (std::regex_search(out, non2xx, std::regex(R"(Non-2xx[^\n]*)"))) r.line += ", " + non2xx[0].str();
  return r;
}

std::string segment(const std::string& s) { return vrn::platform::http::EscapeSegment(s); }

namespace fs = std::filesystem;
namespace tu = vrn::platform::testutil;

// The session cookie of the account, "name=value"; empty when sign-in fails.
std::string signIn(int port, const vrn::domain::user::PasswordUser& u) {
  const auto a = tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                             "inputIdentifier=" + vrn::platform::http::EscapeSegment(u.Name) +
                                 "&inputPassword=" + vrn::platform::http::EscapeSegment(u.Password));
  if (!a) return "";
  const std::string cookie = a->Header("set-cookie");
  return cookie.substr(0, cookie.find(';'));
}

// One request of the dump: its method, target and extra headers.
struct DumpTarget {
  std::string method;
  std::string target;
  std::vector<std::string> headers;
};

// The targets of the sample world's pages, and of the project's JSON and
// export, which show every part of it.
std::vector<DumpTarget> dumpTargets() {
  std::vector<DumpTarget> targets;
  for (const std::string page : {"/explore/projects", "/explore/users", "/explore/groups"}) {
    targets.push_back({"GET", page, {}});
  }
  for (const auto& p : dummy::Projects) {
    const std::string prefix = "/" + segment(p.Owner.Actor()) + "/" + segment(p.Name) + "/";
    std::vector<std::string> pages{"testcases/",        "testsequences/",        "protocols/",
                                   "members/",          "dashboard/",            "testcases/new",
                                   "testsequences/new", "settings/project",      "settings/permission",
                                   "members/members/"};
    if (!p.Labels().empty()) {
      pages.push_back("testcases/?filter=" + vrn::platform::http::EscapeSegment("[\"" + p.Labels().front().Name + "\"]"));
    }
    for (const auto& c : dummy::Cases) {
      if (c.Project != p.ID()) continue;
      for (const std::string tab : {"/", "/edit", "/history", "/print", "/execute"}) {
        pages.push_back("testcases/" + segment(c.Name) + tab);
      }
    }
    for (const std::string& page : pages) {
      targets.push_back({"GET", prefix + page, {}});
      targets.push_back({"GET", prefix + page + (page.find('?') == std::string::npos ? "?" : "&") + "fragment=true", {}});
    }
    for (const std::string json : {"labels", "versions", "roles", "testcases/json", "protocols/testcases/"}) {
      targets.push_back({"GET", prefix + json, {}});
    }
    targets.push_back({"POST", prefix + "settings/project/export", {}});
    for (const auto& c : dummy::Cases) {
      if (c.Project != p.ID()) continue;
      targets.push_back({"GET", prefix + "protocols/", {"Cookie: type=testcases; selected=" + segment(c.Name)}});
      break;
    }
    targets.push_back({"GET", prefix + "protocols/", {"Cookie: type=testsequences; selected=Login"}});
  }
  return targets;
}

int dump(const fs::path& database, const fs::path& out, const std::string& binary) {
  fs::create_directories(database);
  const bool fresh = fs::is_empty(database);
  const vrn::bench::StartedVrn vrn(binary, {}, [&](const fs::path& base) {
    if (fresh) {
      storeSampleWorld(database, base);
      vrn::store::engine().Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    fs::copy(database, base.parent_path() / "data", fs::copy_options::recursive);
  });
  if (!vrn.Started()) return 1;
  fs::create_directories(out);
  std::vector<std::pair<std::string, std::string>> callers{{"visitor", ""}};
  for (const auto& u : dummy::Users) callers.push_back({u.Name, signIn(vrn.Port(), u)});
  int n = 0;
  for (const auto& [who, cookie] : callers) {
    for (auto [method, target, headers] : dumpTargets()) {
      if (!cookie.empty()) {
        bool merged = false;
        for (auto& h : headers) {
          if (h.rfind("Cookie: ", 0) == 0) h += "; " + cookie, merged = true;
        }
        if (!merged) headers.push_back("Cookie: " + cookie);
      }
      const auto a = tu::Request(vrn.Port(), method, target, headers);
      std::ofstream file(out / fmt::format("{:04}.html", ++n), std::ios::binary);
      file << who << " " << method << " " << target << "\n";
      for (const auto& h : headers) {
        if (h != "Cookie: " + cookie) file << h.substr(0, cookie.empty() ? h.size() : h.find("; " + cookie)) << "\n";
      }
      file << (a ? a->status : 0) << "\n" << (a ? a->body : std::string()) ;
    }
  }
  std::cout << fmt::format("{} answers written to {}", n, out.string()) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--dump") return dump(argv[2], argv[3], argc > 4 ? argv[4] : VRN_BINARY);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string binary = argc > 2 ? argv[2] : VRN_BINARY;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::string cores = argc > 4 ? argv[4] : "";
  const std::string loadCores = argc > 5 ? argv[5] : "";
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }

  // StartedVrn gives vrn the folder "data" beside its base path.
  std::vector<std::string> launcher;
  if (!cores.empty()) launcher = {"/usr/bin/taskset", "-c", cores};
  const vrn::bench::StartedVrn vrn(binary, launcher, [](const std::filesystem::path& base) {
    storeSampleWorld(base.parent_path() / "data", base);
  });
  if (!vrn.Started()) return 1;

  const auto& project = dummy::Projects.front();
  const std::string prefix = "/" + segment(project.Owner.Actor()) + "/" + segment(project.Name) + "/";
  const auto firstCase = std::find_if(dummy::Cases.begin(), dummy::Cases.end(),
                                      [&](const auto& c) { return c.Project == project.ID(); });
  const std::vector<std::pair<std::string, std::string>> targets{
      {"case page", prefix + "testcases/" + segment(firstCase->Name) + "/"},
      {"case list", prefix + "testcases/"},
      {"protocol list", prefix + "protocols/"},
      {"404 page", "/no/such/page"},
  };
  for (const auto& [what, target] : targets) {
    std::vector<double> rates, costs;
    for (int i = 0; i < runs; ++i) {
      const double before = cpuSeconds(vrn.Pid());
      const Run r = wrk(vrn.Port(), target, 64, seconds, loadCores);
      const double cost = r.requests > 0 ? (cpuSeconds(vrn.Pid()) - before) / r.requests * 1e6 : 0;
      rates.push_back(r.rate);
      costs.push_back(cost);
      std::cout << fmt::format("{:<13} 64 connections: {}, {:.0f} us cpu/request   ({})", what, r.line, cost, target)
                << std::endl;
    }
    if (runs > 1) {
      std::sort(rates.begin(), rates.end());
      std::sort(costs.begin(), costs.end());
      std::cout << fmt::format("{:<13} median of {}: {:.0f} req/s, {:.0f} us cpu/request", what, runs,
                               rates[rates.size() / 2], costs[costs.size() / 2])
                << std::endl;
    }
  }
  return 0;
}
