// Comments and runs in a big project, over HTTP: the built vrn starts on
// 127.0.0.1 pinned to two cores, twice, over two copies of the data set of
// bench/fixture/scale.h (made once and kept in the build folder): "bare" as
// it is, "busy" with 200,000 comments on other cases of the project. Both
// get an account "writer" that may run the project's tests, 10 comments on
// case 00001 and 10,000 runs on case 00002 (case 00000 has 2,331, case
// 00001 ten). Busy besides holds
//   case 00003  800 comments;
//   case 00004  the most comments a test may hold, all of the writer (whose
//               biography is as long as it may be), each as long as the
//               text limit allows them all and of a text whose HTML is as
//               long as a comment's may be;
//   case 00005  85,606 comments of 2 KB, as a release before the limits
//               took them (an old database keeps them).
//
// A run asks each timed request of the table a number of times in a row of
// each server, in turn, so that the servers' figures interleave; the
// figures are the medians over the runs of each run's p50, and of the
// server's processor time per request. Each request comes on a connection
// of its own. Then the busy server is asked for the pages of cases 00004
// (as the writer, who sees the edit form of each comment) and 00005, once
// and 4 at once, and its peak resident memory is read.
//
//   bench_server_comments [--cases=10000] [--runs=5] [--requests=20] [--pin=8,9] [--binary=vrn]
//                         [--migrations=folder]
//
// --migrations serves the migration files of the folder (of a release
// before, with its binary) instead of the source tree's.
//
// Budgets: the case page beside 200,000 comments as fast as without them;
// a comment post as fast on a case of 800 comments in a site of 200,000 as
// on one of 10 in a site of 10; a run save as fast on a case of 10,000 runs
// as on one of 10; the resident memory under 120 MB under any one of the
// big pages, 4 at once included.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../fixture/scale.h"
#include "domain/comment/comment.h"
#include "domain/user/user.h"
#include "flags.h"
#include "platform/http/escape.h"
#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"
#include "rss.h"
#include "started.h"
#include "store/users.h"
#include "web/handler/trees.h"
#include "web/util/markdown.h"

namespace {

namespace fs = std::filesystem;
namespace tu = vrn::platform::testutil;
namespace vb = vrn::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* kWriter = "writer";
constexpr const char* kPassword = "a long enough password";
constexpr int kOtherComments = 200'000;
constexpr int kOldComments = 85'606;
constexpr std::size_t kOldCommentBytes = 2'000;

struct Settings {
  int cases = 10'000;
  int runs = 5;
  int requests = 20;
  std::string pin = "8,9";
  std::string binary = VRN_BINARY;
  std::string migrations;
};

std::string ms(double seconds) { return fmt::format("{:.2f} ms", seconds * 1e3); }
std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The processor time of all the process's threads that run, to the nanosecond.
double threadSeconds(int pid) {
  double ns = 0;
  for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid))) {
    std::ifstream stat(task.path() / "schedstat");
    double running = 0;
    if (stat >> running) ns += running;
  }
  return ns / 1e9;
}

std::string caseTarget(int i, const std::string& tail = "") {
  return fmt::format("/{}/{}/testcases/{}/{}", vb::kScaleOwner, vb::kScaleProject,
                     vrn::platform::http::EscapeSegment(vb::ScaleCaseName(i)), tail);
}

// What a page of the writer's comments on case 00004 holds: as many as a
// test may hold, each of the same length, together the most bytes a test
// may hold, of a table whose rows hold fewer cells than its head, grown
// while its HTML stays within what a comment's may be, so that the page is
// as long as comments can make it.
std::string longestComment() {
  const std::size_t bytes = vrn::domain::comment::kMaxCommentBytesPerTest /
                            static_cast<std::size_t>(vrn::domain::comment::kMaxCommentsPerTest);
  std::string head = "|";
  for (int i = 0; i < 40; ++i) head += "a|";
  head += "\n|";
  for (int i = 0; i < 40; ++i) head += "-|";
  std::string best(bytes, 'x');
  std::size_t bestHTML = vrn::web::util::ParseMarkdown(best).size();
  for (std::size_t rows = 0; rows < bytes; ++rows) {
    std::string text = head;
    for (std::size_t r = 0; r < rows && text.size() + 2 <= bytes; ++r) text += "\nx";
    text.resize(bytes, ' ');
    // The bound of the comments' pages.
    const std::string html = vrn::web::util::ParseMarkdownWithin(text, vrn::web::handler::CommentHTMLBound(text.size()));
    if (html.find("<table>") != std::string::npos && html.size() > bestHTML) {
      best = text;
      bestHTML = html.size();
    }
  }
  std::cout << fmt::format("the longest comment: {} bytes, {} bytes of HTML", best.size(), bestHTML) << std::endl;
  return best;
}

void insertComments(SQLite::Database& db, int caseNr, int n, const std::string& author, const std::string& text) {
  SQLite::Statement q(db,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO comment (created_at, updated_at, deleted_at, test_id, author_id, text, "
                      "test_version_nr, is_case, is_edit) "
                      "SELECT '2026-06-01 10:00:00', '2026-06-01 10:00:00', '', c.id, ?, ?, 3, 1, 0 "
                      "FROM n, test_cases c WHERE c.name = ?");
  q.bind(1, n);
  q.bind(2, author);
  q.bind(3, text);
  q.bind(4, vb::ScaleCaseName(caseNr));
  q.exec();
}

// The writer, who may run the project's tests, the comments and runs of
// both data sets, and for busy those of its own.
void prepare(const fs::path& file, bool busy, const std::string& longest) {
  const auto start = Clock::now();
  {
    vrn::platform::mapper::Engine e(file);
    vrn::domain::user::PasswordUser writer;
    static_cast<vrn::domain::user::User&>(writer) =
        vrn::domain::user::New("Writer", kWriter, std::string(kWriter) + "@example.org", false);
    writer.Password = kPassword;
    writer.Biography = std::string(64 << 10, 'b');
    vrn::store::UsersSQL(e).Add(writer);
  }
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("PRAGMA foreign_keys = ON");
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  db.exec("INSERT INTO project_roles (project_id, name, display_project, execute) "
          "SELECT id, 'Runner', 1, 1 FROM projects WHERE name = 'Scale'");
  db.exec("INSERT INTO project_membership_user (project_id, user_id, role_id, member_since) "
          "SELECT p.id, u.id, r.id, '2026-01-01 00:00:00' FROM projects p, users u, project_roles r "
          "WHERE p.name = 'Scale' AND u.name = 'writer' AND r.project_id = p.id AND r.name = 'Runner'");
  insertComments(db, 1, 10, "alice", "A comment of some words, as people write them about a test.");
  SQLite::Statement runs(db,
                         "WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                         "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, "
                         "project_row_id, tester, sut_version, sut_variant, execution_date, result, comment, "
                         "other_needed_time) SELECT n.i, c.id, 1, 0, c.project_id, 'alice', 'v1', 'linux', "
                         "'2026-05-01 10:00:00', 'Pass', '', 0 FROM n, test_cases c WHERE c.name = ?");
  runs.bind(1, vb::ScaleCaseName(2));
  runs.exec();
  if (busy) {
    const int per = kOtherComments / 9'900 + 1;
    for (int c = 100; c < 10'000; ++c) {
      insertComments(db, c, per, "alice", "A comment of some words, as people write them about a test.");
    }
    insertComments(db, 3, 800, "alice", "A comment of some words, as people write them about a test.");
    insertComments(db, 4, vrn::domain::comment::kMaxCommentsPerTest, kWriter, longest);
    insertComments(db, 5, kOldComments, "alice", std::string(kOldCommentBytes, 'w'));
  }
  tx.commit();
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  std::cout << fmt::format("{} prepared in {:.1f} s ({:.0f} MB)", busy ? "busy" : "bare",
                           std::chrono::duration<double>(Clock::now() - start).count(),
                           static_cast<double>(fs::file_size(file)) / 1e6)
            << std::endl;
}

struct Server {
  std::string name;
  std::unique_ptr<vb::StartedVrn> vrn;
  std::string cookie;
};

std::string signIn(int port) {
  const auto a = tu::Request(port, "POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                             fmt::format("inputIdentifier={}&inputPassword={}", kWriter,
                                         vrn::platform::http::EscapeSegment(kPassword)));
  if (!a || a->status != 200) return "";
  const std::string cookie = a->Header("set-cookie");
  return cookie.substr(0, cookie.find(';'));
}

std::string runID() {
  static std::mt19937_64 random(std::random_device{}());
  return fmt::format("{:016x}{:016x}", random(), random());
}

// A form value, every byte but letters, digits and "-_.~" as %XX.
std::string formValue(const std::string& v) {
  std::string out;
  for (const unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string attribute(const std::string& body, const std::string& name) {
  std::smatch m;
  return std::regex_search(body, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : "";
}

std::string scriptJSON(const std::string& body, const std::string& id) {
  const std::regex script("<script type=\"application/json\" id=\"" + id + "\">(.*?)</script>");
  std::smatch m;
  return std::regex_search(body, m, script) ? m[1].str() : "";
}

// One timed request: made ready by setup (not timed), then sent.
struct Timed {
  int status = 0;
  double seconds = 0;
  double cpu = 0;  // the server's processor seconds over the request
};
using Request = std::function<Timed(const Server&)>;

Timed send(const Server& s, const std::string& method, const std::string& target, const std::string& body = "",
           bool signedIn = false) {
  std::vector<std::string> headers;
  if (!body.empty()) headers.push_back("Content-Type: application/x-www-form-urlencoded");
  if (signedIn) headers.push_back("Cookie: " + s.cookie);
  const double cpu = threadSeconds(s.vrn->Pid());
  const auto began = Clock::now();
  const auto a = tu::Request(s.vrn->Port(), method, target, headers, body);
  return {a ? a->status : 0, std::chrono::duration<double>(Clock::now() - began).count(),
          threadSeconds(s.vrn->Pid()) - cpu};
}

Timed commentPost(const Server& s, int caseNr) {
  return send(s, "PUT", caseTarget(caseNr, "?fragment=true"),
              "commentText=" + std::string(200, 'c') + "&runID=" + runID(), true);
}

// The save of a lone run of all of the case's 10 steps, its start page asked first.
Timed runSave(const Server& s, int caseNr) {
  const auto page = tu::Request(s.vrn->Port(), "GET", caseTarget(caseNr, "execute"), {"Cookie: " + s.cookie});
  if (!page || page->status != 200) return {page ? page->status : 0, 0};
  const std::string body = fmt::format(
      "caseProtocol={}&step=11&duration=%7B%7D&runID={}&caseRow={}",
      formValue(scriptJSON(page->body, "execution-protocol")),
      attribute(page->body, "data-run-id"), attribute(page->body, "data-case-row"));
  return send(s, "POST", caseTarget(caseNr, "execute"), body, true);
}

struct Target {
  std::string name;
  Request request;
  bool busyOnly = false;
  int want = 200;
};

// The big pages of busy: one and 4 at once, with the peak resident memory.
void memory(const Server& busy) {
  struct Page {
    std::string name;
    int caseNr;
    bool signedIn;
  };
  for (const Page& p : std::vector<Page>{
           {"case page, the most comments allowed, as their writer", 4, true},
           {"case page, 85,606 comments stored before the limits", 5, false},
       }) {
    for (const int atOnce : {1, 4}) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      const std::size_t idle = vb::RSSOf(busy.vrn->Pid());
      vb::PeakWatch watch(busy.vrn->Pid());
      std::mutex mu;
      std::vector<std::thread> clients;
      std::vector<std::pair<Timed, std::size_t>> answers;
      for (int i = 0; i < atOnce; ++i) {
        clients.emplace_back([&] {
          std::vector<std::string> headers;
          if (p.signedIn) headers.push_back("Cookie: " + busy.cookie);
          const auto began = Clock::now();
          const auto a = tu::Request(busy.vrn->Port(), "GET", caseTarget(p.caseNr), headers);
          const Timed t{a ? a->status : 0, std::chrono::duration<double>(Clock::now() - began).count()};
          std::lock_guard lock(mu);
          answers.emplace_back(t, a ? a->body.size() : 0);
        });
      }
      for (auto& c : clients) c.join();
      const std::size_t peak = watch.Stop();
      std::vector<double> seconds;
      for (const auto& [t, size] : answers) seconds.push_back(t.seconds);
      std::cout << fmt::format("{:<55} x{}: status {}, {:.1f} MB of HTML, {} (slowest), peak {} (budget 120 MB), "
                               "idle before {}",
                               p.name, atOnce, answers.front().first.status,
                               static_cast<double>(answers.front().second) / 1e6, ms(quantile(seconds, 1.0)), mb(peak),
                               mb(idle))
                << std::endl;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  vb::ReadFlags(argc, argv,
                {{"cases", [&](const std::string& v) { s.cases = std::stoi(v); }},
                 {"runs", [&](const std::string& v) { s.runs = std::max(1, std::stoi(v)); }},
                 {"requests", [&](const std::string& v) { s.requests = std::max(1, std::stoi(v)); }},
                 {"pin", [&](const std::string& v) { s.pin = v; }},
                 {"binary", [&](const std::string& v) { s.binary = fs::absolute(v).string(); }},
                 {"migrations", [&](const std::string& v) { s.migrations = fs::absolute(v).string(); }}});

  tu::TempDir work;
  fs::path base = tu::SourceDir();
  const auto useMigrations = [&](const fs::path& to) {
    if (s.migrations.empty()) return;
    fs::remove_all(to / "migrations" / "sqlite3");
    fs::copy(s.migrations, to / "migrations" / "sqlite3");
  };
  if (!s.migrations.empty()) {
    base = work.Path() / "base";
    tu::CopyBasePath(base);
    useMigrations(base);
  }
  fs::create_directories(VRN_FIXTURES);
  const fs::path fixture = vb::ScaleFixture(s.cases, VRN_FIXTURES, base);
  const std::string longest = longestComment();

  std::vector<Server> servers;
  for (const bool busy : {false, true}) {
    const fs::path file = work.Path() / (busy ? "busy.db" : "bare.db");
    fs::copy_file(fixture, file);
    prepare(file, busy, longest);
    Server server{busy ? "busy" : "bare", nullptr, ""};
    server.vrn = std::make_unique<vb::StartedVrn>(
        s.binary, std::vector<std::string>{"/usr/bin/taskset", "-c", s.pin},
        [&](const fs::path& b) {
          useMigrations(b);
          fs::create_directories(b.parent_path() / "data");
          fs::rename(file, b.parent_path() / "data" / "vrn.db");
        },
        std::chrono::seconds(600));
    if (!server.vrn->Started()) return 1;
    server.cookie = signIn(server.vrn->Port());
    if (server.cookie.empty()) {
      std::cerr << server.name << ": the writer cannot sign in\n";
      return 1;
    }
    servers.push_back(std::move(server));
  }

  const std::vector<Target> targets{
      {"case page, 10 comments", [](const Server& v) { return send(v, "GET", caseTarget(1)); }},
      {"comment post, 10 on the case", [](const Server& v) { return commentPost(v, 1); }},
      {"comment post, 800 on the case", [](const Server& v) { return commentPost(v, 3); }, true},
      {"run save, 10 runs", [](const Server& v) { return runSave(v, 1); }, false, 303},
      {"run save, 2,331 runs", [](const Server& v) { return runSave(v, 0); }, false, 303},
      {"run save, 10,000 runs", [](const Server& v) { return runSave(v, 2); }, false, 303},
  };
  std::map<std::pair<std::string, std::string>, std::vector<double>> p50s, cpus;
  for (int run = 0; run < s.runs; ++run) {
    for (const Target& t : targets) {
      for (const Server& v : servers) {
        if (t.busyOnly && v.name != "busy") continue;
        std::vector<double> times;
        double cpu = 0;
        // The first answer warms the caches and is not counted.
        for (int i = 0; i <= s.requests; ++i) {
          const Timed x = t.request(v);
          if (x.status != t.want) {
            std::cerr << t.name << " on " << v.name << ": status " << x.status << "\n";
            return 1;
          }
          if (i == 0) continue;
          times.push_back(x.seconds);
          cpu += x.cpu;
        }
        p50s[{t.name, v.name}].push_back(quantile(times, 0.5));
        cpus[{t.name, v.name}].push_back(cpu / s.requests);
      }
    }
  }
  std::cout << fmt::format("{} cases, {} runs of {} requests each, medians over the runs; vrn on cores {}", s.cases,
                           s.runs, s.requests, s.pin)
            << std::endl;
  for (const Target& t : targets) {
    for (const Server& v : servers) {
      if (!p50s.contains({t.name, v.name})) continue;
      std::cout << fmt::format("{:<32} {:<5} p50 {:>9}  cpu {:>9}/req", t.name, v.name,
                               ms(quantile(p50s[{t.name, v.name}], 0.5)), ms(quantile(cpus[{t.name, v.name}], 0.5)))
                << std::endl;
    }
  }
  memory(servers.back());
  return 0;
}
