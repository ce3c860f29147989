// The pages of the largest test case that the writes take, through the built
// server: vrn starts on 127.0.0.1 over a database holding alice's public
// project Big with one case of each shape at every cap of what a version
// and a test may hold (texts.h):
//  - "Wide": each version's texts 8 actions of 64 KiB, the most the
//    converter takes in one text;
//  - "Many": each version 1,000 steps and 100 preconditions whose texts and
//    description fill the same 512 KiB;
// each with 8 versions of 512 KiB less 4 KiB of text and a commit message
// of 4 KiB, 4 MiB in all; every text the Markdown that is most costly to
// show ("*a* " over and over). alice (a member) asks each page of each case
// one after the other (the page, the fragment of version 1, the print view,
// the history, the JSON, the execution's start page), then the case list,
// the pages of the sequence Both, which lists each case once, and of the
// sequence Ten, which lists Wide ten times, and the project file, a few
// times each.
// Prints, per page, the answer's size, the median time and the peak
// resident memory while it was made, against idle.
//
//   bench_server_largest [--cores=LIST] [runs, default 3] [vrn binary, default the one built beside it]
//
// Budget: RSS under 120 MB under any one of them.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "started.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/sequences.h"
#include "store/users.h"

namespace {

namespace test = vrn::domain::test;
namespace tu = vrn::platform::testutil;
using namespace std::chrono_literals;
using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;
using vrn::domain::id::ActorID;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kVersionText = (std::size_t{512} << 10) - 4 * kKiB;  // and a message of 4 KiB
constexpr int kVersions = 8;

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

// "*a* " up to the bytes given.
std::string emphasis(std::size_t bytes) {
  std::string s;
  s.reserve(bytes);
  while (s.size() + 4 <= bytes) s += "*a* ";
  s.append(bytes - s.size(), 'a');
  return s;
}

// A version of 8 actions of 64 KiB, the last one short of it by the message.
test::CaseVersion wide(int nr, const vrn::domain::id::TestID& id) {
  test::CaseVersion v = test::NewTestCaseVersion(nr, false, std::string(4 * kKiB, 'm'), "", {},
                                                 {{"1.0", {"1.0", {{"linux"}}}}}, vrn::domain::duration::Hour, id);
  for (int i = 0; i < 8; ++i) {
    v.Steps.push_back({emphasis(i < 7 ? 64 * kKiB : 64 * kKiB - 4 * kKiB), "", i + 1});
  }
  return v;
}

// A version of 1,000 steps and 100 preconditions of the same texts in all.
test::CaseVersion many(int nr, const vrn::domain::id::TestID& id) {
  std::vector<test::Precondition> preconditions;
  for (int i = 0; i < 100; ++i) preconditions.push_back({0, 0, emphasis(1000)});
  // 4 KiB of description, 100,000 bytes of preconditions, the rest in 2,000 texts of steps.
  const std::size_t stepText = (kVersionText - 4 * kKiB - 100'000) / 2000;
  test::CaseVersion v =
      test::NewTestCaseVersion(nr, false, std::string(4 * kKiB, 'm'),
                               emphasis(kVersionText - 100'000 - 2000 * stepText), preconditions,
                               {{"1.0", {"1.0", {{"linux"}}}}}, vrn::domain::duration::Hour, id);
  for (int i = 0; i < 1000; ++i) v.Steps.push_back({emphasis(stepText), emphasis(stepText), i + 1});
  return v;
}

void prepare(const std::filesystem::path& base) {
  const auto began = std::chrono::steady_clock::now();
  vrn::store::InitializeDatabase(base.parent_path() / "data", base);
  auto& e = vrn::store::engine();
  vrn::domain::user::PasswordUser alice;
  static_cast<vrn::domain::user::User&>(alice) =
      vrn::domain::user::New("Alice", "alice", "alice@example.org", false);
  alice.Password = "pw-alice";
  vrn::store::UsersSQL(e).Add(alice);
  auto p = vrn::domain::project::NewProject("Big", ActorID("alice"), "", vrn::domain::visibility::Public);
  p.EditVersions() = {{"1.0", {"1.0", {{"linux"}}}}};
  p.AddMember(ActorID("alice"), vrn::domain::project::RoleName("Owner"));
  vrn::store::ProjectsSQL(e).Add(p);
  std::vector<test::Case> cases;
  for (const auto& [name, make] : std::vector<std::pair<std::string, test::CaseVersion (*)(int, const vrn::domain::id::TestID&)>>{
           {"Wide", wide}, {"Many", many}}) {
    test::Case c;
    c.Name = name;
    c.Project = p.ID();
    for (int nr = kVersions; nr >= 1; --nr) c.TestCaseVersions.push_back(make(nr, c.ID()));
    vrn::store::CasesSQL(e).Add(c);
    cases.push_back(c);
  }
  test::Sequence both = test::NewTestSequence("Both", "", {}, {}, cases, p.ID());
  vrn::store::SequencesSQL(e).Add(both);
  test::Sequence ten = test::NewTestSequence("Ten", "", {}, {}, std::vector<test::Case>(10, cases[0]), p.ID());
  vrn::store::SequencesSQL(e).Add(ten);
  vrn::store::CloseDatabase();
  std::cout << fmt::format("two cases of {} versions of {} each written in {:.1f} s", kVersions, mb(kVersionText),
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count())
            << std::endl;
}

struct Page {
  std::string what, method, target;
};

}  // namespace

int main(int argc, char** argv) {
  std::string cores = "0-1";
  std::string binary = VRN_BINARY;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--cores=")) {
      cores = arg.substr(8);
    } else if (!arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      runs = std::stoi(std::string(arg));
    } else {
      binary = arg;
    }
  }
  const vrn::bench::StartedVrn vrn(binary, {"/usr/bin/taskset", "-c", cores}, prepare, 60s);
  if (!vrn.Started()) return 1;
  const int port = vrn.Port();
  std::vector<Page> pages;
  for (const std::string name : {"Wide", "Many"}) {
    const std::string at = "/alice/Big/testcases/" + name + "/";
    pages.push_back({name + ": the page", "GET", at});
    pages.push_back({name + ": the page of version 1", "GET", at + "?version=1&fragment=true"});
    pages.push_back({name + ": the print view", "GET", at + "print"});
    pages.push_back({name + ": the history", "GET", at + "history"});
    pages.push_back({name + ": the JSON", "GET", at + "json"});
    pages.push_back({name + ": the execution's start", "GET", at + "execute"});
  }
  pages.push_back({"the case list", "GET", "/alice/Big/testcases/"});
  for (const std::string name : {"Both", "Ten"}) {
    const std::string at = "/alice/Big/testsequences/" + name + "/";
    pages.push_back({"the sequence " + name, "GET", at});
    pages.push_back({"the print view of " + name, "GET", at + "print"});
    pages.push_back({"the execution's start of " + name, "GET", at + "execute"});
  }
  pages.push_back({"the project file", "POST", "/alice/Big/settings/project/export"});

  const auto in = tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                              "inputIdentifier=alice&inputPassword=pw-alice");
  const std::string cookie = in ? in->Header("set-cookie") : "";
  const std::vector<std::string> session{"Cookie: " + cookie.substr(0, cookie.find(';'))};
  // What is made on first use is there.
  for (const Page& p : pages) tu::Request(port, p.method, p.target, session, "");
  std::this_thread::sleep_for(3s);
  const std::size_t idle = RSSOf(vrn.Pid());
  std::cout << fmt::format("vrn on cores {}, idle {}", cores, mb(idle)) << std::endl;
  std::size_t worst = 0;
  for (const Page& p : pages) {
    std::vector<double> seconds;
    std::size_t peak = 0, bytes = 0;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
      PeakWatch watch(vrn.Pid());
      const auto began = std::chrono::steady_clock::now();
      const auto a = tu::Request(port, p.method, p.target, session, "");
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      peak = std::max(peak, watch.Stop());
      status = a ? a->status : 0;
      bytes = a ? a->body.size() : 0;
      std::this_thread::sleep_for(1s);
    }
    std::sort(seconds.begin(), seconds.end());
    worst = std::max(worst, peak);
    std::cout << fmt::format("{}: {} of {} in {:.3f} s (median of {}), peak {} (budget 120 MB)", p.what, status,
                             mb(bytes), seconds[seconds.size() / 2], runs, mb(peak))
              << std::endl;
  }
  std::cout << fmt::format("highest peak {} (budget 120 MB)", mb(worst)) << std::endl;
  return worst < std::size_t{120} * 1000 * 1000 ? 0 : 1;
}
