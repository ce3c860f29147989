// Rendering speed of the template engine: a page of 1,000 table rows read
// from records, each row with five escaped text fields, one URL attribute and
// one value in a script block. Reports output bytes per second and heap
// allocations per render (counted by the operator new below, which only this
// program replaces).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/tmpl/set.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bench {

struct Member {
  std::string Name, Email, Role, Team, Note, Link;
};

}  // namespace bench

namespace vrn::platform::tmpl {

template <>
const RecordType& RecordTypeOf<bench::Member>() {
  using bench::Member;
  static const RecordType type = RecordType::Of<Member>("Member")
                                     .Field("Name", [](const Member& m) { return Value::Ref(m.Name); })
                                     .Field("Email", [](const Member& m) { return Value::Ref(m.Email); })
                                     .Field("Role", [](const Member& m) { return Value::Ref(m.Role); })
                                     .Field("Team", [](const Member& m) { return Value::Ref(m.Team); })
                                     .Field("Note", [](const Member& m) { return Value::Ref(m.Note); })
                                     .Field("Link", [](const Member& m) { return Value::Ref(m.Link); });
  return type;
}

}  // namespace vrn::platform::tmpl

namespace {

using namespace vrn::platform;

constexpr const char* kPage =
    "<!DOCTYPE html><html><head><title>{{.Title}}</title></head><body><table>\n"
    "{{range .Rows}}<tr><td>{{.Name}}</td><td>{{.Email}}</td><td>{{.Role}}</td><td>{{.Team}}</td>"
    "<td>{{.Note}}</td><td><a href=\"{{.Link}}\">profile</a></td>"
    "<td><script>show({{.Name}});</script></td></tr>\n{{end}}</table></body></html>\n";

std::vector<bench::Member> members() {
  std::vector<bench::Member> rows;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({i % 10 == 0 ? "O'Brien & <Sons> " + n : "Member number " + n,
                    "member" + n + "@example.com", i % 3 ? "Tester" : "Manager", "Team \"" + n + "\"",
                    "Checked the login page, then the settings page " + n, "/users/member" + n + "?tab=projects"});
  }
  return rows;
}

struct Page {
  std::vector<bench::Member> rows = members();
  tmpl::List list;
  tmpl::Value data;
  Page() {
    for (const auto& r : rows) list.push_back(tmpl::Value::Record(r));
    data = tmpl::Value(tmpl::Map{{"Title", tmpl::Value("Members")}, {"Rows", tmpl::Value::Ref(list)}});
  }
};

void report(benchmark::State& state, long allocs, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["allocs_per_render"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
  state.counters["page_bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

// One parsed and escaped set, executed again and again into one buffer.
void BM_RenderPage(benchmark::State& state) {
  const Page page;
  const tmpl::Set set = tmpl::Set::Parse("members.tmpl", kPage);
  std::string out;
  set.Execute("members.tmpl", page.data, out);  // escapes once
  std::size_t bytes = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    out.clear();
    set.Execute("members.tmpl", page.data, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, allocations.load() - before, bytes);
}
BENCHMARK(BM_RenderPage);

// The way a request renders: a fresh executable copy of the shared parsed
// file, escaped on its first execution, into a fresh buffer.
void BM_RenderPageFreshSet(benchmark::State& state) {
  const Page page;
  const tmpl::Set parsed = tmpl::Set::Parse("members.tmpl", kPage);
  std::size_t bytes = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    const tmpl::Set copy = parsed.Clone();
    std::string out;
    copy.Execute("members.tmpl", page.data, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, allocations.load() - before, bytes);
}
BENCHMARK(BM_RenderPageFreshSet);

}  // namespace

BENCHMARK_MAIN();
