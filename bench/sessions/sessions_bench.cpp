// The session ids under a flood of sign-ins, with the store full: 100,000
// sessions of 3,125 accounts at their bound of 32. Reports the time of one
// sign-in of an account at its bound (which ends its own oldest session),
// of an account without sessions (which ends one of whoever holds the
// most), and of the check every request makes, and the heap bytes that one
// session holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/timeutil/time.h"
#include "web/sessions/sessions.h"

namespace {

using vrn::platform::timeutil::Time;
using vrn::web::sessions::SessionIDs;

constexpr std::size_t kAccounts = SessionIDs::kMaxSessions / SessionIDs::kMaxSessionsPerUser;

std::size_t heapInUse() { return mallinfo2().uordblks; }

// A full store; the clock moves a second per sign-in, as a flood's would
// at a few thousand a second only in bursts.
struct Full {
  Full() {
    const std::size_t before = heapInUse();
    ids = std::make_unique<SessionIDs>([this] { return now; });
    for (std::size_t round = 0; round < SessionIDs::kMaxSessionsPerUser; ++round) {
      for (std::size_t a = 0; a < kAccounts; ++a) {
        last = ids->Start("account " + std::to_string(a));
        now = now.Add(vrn::platform::timeutil::kSecond);
      }
    }
    bytesPerSession = double(heapInUse() - before) / double(ids->Size());
  }
  Time now = Time::FromCivil(2026, 12, 1, 8, 0, 0);
  std::unique_ptr<SessionIDs> ids;
  std::string last;
  double bytesPerSession = 0;
};

void BM_SignInOfAnAccountAtItsBound(benchmark::State& state) {
  Full f;
  for (auto _ : state) benchmark::DoNotOptimize(f.ids->Start("account 7"));
  state.counters["heap bytes per session"] = f.bytesPerSession;
  state.counters["sessions"] = double(f.ids->Size());
}
BENCHMARK(BM_SignInOfAnAccountAtItsBound);

void BM_SignInOfANewAccountIntoAFullStore(benchmark::State& state) {
  Full f;
  std::size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.ids->Start("newcomer " + std::to_string(n++)));
  state.counters["sessions"] = double(f.ids->Size());
}
BENCHMARK(BM_SignInOfANewAccountIntoAFullStore);

void BM_ValidOfAFullStore(benchmark::State& state) {
  Full f;
  const std::string user = "account " + std::to_string(kAccounts - 1);
  for (auto _ : state) benchmark::DoNotOptimize(f.ids->Valid(f.last, user));
}
BENCHMARK(BM_ValidOfAFullStore);

}  // namespace

BENCHMARK_MAIN();
