// The project store on a real database file: saving and reading back one
// big project (50 members, 20 labels, 30 SUT versions of 5 variants each,
// 4 roles), loading it for a member as a request does, and listing 1,000
// small ones. Each benchmark removes the
// projects it made, so that the lists find the 1,000 alone. "queries" is the number of
// statements per iteration, which for reads must not grow with the size of
// the projects.

#include <benchmark/benchmark.h>

#include <string>

#include "domain/project/project.h"
#include "platform/mapper/engine.h"
#include "store/projects.h"
#include "store/test_database.h"

namespace {

namespace mapper = vrn::platform::mapper;
namespace project = vrn::domain::project;
using vrn::domain::id::ActorID;
using vrn::store::ProjectsSQL;

constexpr int kMembers = 50;
constexpr int kLabels = 20;
constexpr int kVersions = 30;
constexpr int kVariants = 5;
constexpr int kListed = 1000;

std::string userName(int i) { return "user" + std::to_string(i); }

// The database with its users, made once: the users are written directly,
// since hashing 50 passwords would only measure bcrypt.
vrn::store::TestDatabase& database() {
  static vrn::store::TestDatabase* db = [] {
    auto* d = new vrn::store::TestDatabase();
    mapper::Transaction tx(d->Engine());
    for (int i = 0; i < kMembers; ++i) {
      const int64_t id = tx.Exec("INSERT INTO owners (name) VALUES (?)", {userName(i)}).lastInsertID;
      tx.Exec("INSERT INTO users (id, name, email) VALUES (?, ?, ?)", {id, userName(i), userName(i) + "@example.org"});
    }
    tx.Commit();
    return d;
  }();
  return *db;
}

project::Project bigProject(const std::string& name) {
  project::Project p =
      project::NewProject(name, ActorID(userName(0)), "A big project", vrn::domain::visibility::Public);
  const char* roles[] = {"Owner", "Supervisor", "Manager", "Tester"};
  for (int i = 0; i < kMembers; ++i) p.AddMember(ActorID(userName(i)), project::RoleName(roles[i % 4]));
  for (int i = 0; i < kLabels; ++i)
    p.EditLabels().push_back(project::Label{"label " + std::to_string(i), "about it", "ff0000"});
  for (int i = 0; i < kVersions; ++i) {
    project::Version v{"v" + std::to_string(i), {}};
    for (int j = 0; j < kVariants; ++j) v.Variants.push_back(project::Variant{"variant " + std::to_string(j)});
    p.EditVersions()[v.Name] = v;
  }
  return p;
}

// A small project as most are: two members, three labels, two versions.
project::Project smallProject(int i) {
  project::Project p = project::NewProject("listed " + std::to_string(i), ActorID(userName(i % kMembers)), "",
                                           static_cast<vrn::domain::visibility::Visibility>(1 + i % 3));
  p.AddMember(ActorID(userName((i + 1) % kMembers)), project::RoleName("Tester"));
  p.AddMember(ActorID(userName((i + 2) % kMembers)), project::RoleName("Manager"));
  for (int l = 0; l < 3; ++l) p.EditLabels().push_back(project::Label{"label " + std::to_string(l), "", "007bff"});
  p.EditVersions()["1.0"] = project::Version{"1.0", {{"linux"}, {"windows"}}};
  p.EditVersions()["2.0"] = project::Version{"2.0", {{"linux"}}};
  return p;
}

void countQueries(benchmark::State& state, uint64_t before) {
  state.counters["queries"] = benchmark::Counter(static_cast<double>(database().Engine().QueryCount() - before),
                                                 benchmark::Counter::kAvgIterations);
}

void BM_SaveNewBigProject(benchmark::State& state) {
  ProjectsSQL projects(database().Engine());
  int n = 0;
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) projects.Add(bigProject("new big " + std::to_string(n++)));
  countQueries(state, before);
  for (int i = 0; i < n; ++i)
    projects.Delete(vrn::domain::id::ProjectID(ActorID(userName(0)), "new big " + std::to_string(i)));
}
BENCHMARK(BM_SaveNewBigProject)->Unit(benchmark::kMillisecond);

// A save of a stored big project in which one label, one version and one
// member change.
void BM_SaveChangedBigProject(benchmark::State& state) {
  ProjectsSQL projects(database().Engine());
  project::Project p = bigProject("changed big");
  projects.Add(p);
  int n = 0;
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) {
    p.EditLabels()[0].Description = "changed " + std::to_string(n);
    p.EditVersions().erase("extra " + std::to_string(n - 1));
    p.EditVersions()["extra " + std::to_string(n)] = project::Version{"extra " + std::to_string(n), {{"x"}}};
    p.AddMember(ActorID(userName(1)), project::RoleName(n % 2 ? "Tester" : "Manager"));
    ++n;
    projects.Add(p);
  }
  countQueries(state, before);
  projects.Delete(p.ID());
}
BENCHMARK(BM_SaveChangedBigProject)->Unit(benchmark::kMillisecond);

void BM_GetBigProject(benchmark::State& state) {
  ProjectsSQL projects(database().Engine());
  const project::Project p = bigProject("read big");
  projects.Add(p);
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) {
    auto got = projects.Get(p.ID());
    if (!got || got->UserMembers().size() != kMembers) state.SkipWithError("the project did not read back whole");
    benchmark::DoNotOptimize(got);
  }
  countQueries(state, before);
  projects.Delete(p.ID());
}
BENCHMARK(BM_GetBigProject)->Unit(benchmark::kMillisecond);

// The read of a request's loader: the big project with what one member
// holds in it, and nothing of its parts, which a page asks for when it
// shows them.
void BM_LoadBigProjectForAMember(benchmark::State& state) {
  ProjectsSQL projects(database().Engine());
  const project::Project p = bigProject("loaded big");
  projects.Add(p);
  vrn::domain::user::User member;
  member.Name = userName(2);
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) {
    auto got = projects.Load(p.ID(), &member);
    if (!got || !got->GetPermissions(&member).EditCase) state.SkipWithError("the member's role did not read back");
    benchmark::DoNotOptimize(got);
  }
  countQueries(state, before);
  projects.Delete(p.ID());
}
BENCHMARK(BM_LoadBigProjectForAMember)->Unit(benchmark::kMillisecond);

void fillListed() {
  static const bool filled = [] {
    ProjectsSQL projects(database().Engine());
    for (int i = 0; i < kListed; ++i) projects.Add(smallProject(i));
    return true;
  }();
  (void)filled;
}

void BM_ListAll1000(benchmark::State& state) {
  fillListed();
  ProjectsSQL projects(database().Engine());
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) {
    auto all = projects.ListAll();
    if (all.size() != kListed) state.SkipWithError("not the projects that were stored");
    benchmark::DoNotOptimize(all);
  }
  countQueries(state, before);
}
BENCHMARK(BM_ListAll1000)->Unit(benchmark::kMillisecond)->MinTime(3);

// What a signed-in user sees: public and internal projects and the private
// ones of which the user is a member.
void BM_ListForActor1000(benchmark::State& state) {
  fillListed();
  ProjectsSQL projects(database().Engine());
  const uint64_t before = database().Engine().QueryCount();
  for (auto _ : state) benchmark::DoNotOptimize(projects.ListForActor(ActorID(userName(3))));
  countQueries(state, before);
}
BENCHMARK(BM_ListForActor1000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
