// The session ids under a flood of sign-ins, with the store full: 100,000
// sessions of 3,125 accounts at their bound of 32. Reports the time of one
// sign-in of an account at its bound (which ends its own oldest session),
// of an account without sessions (which ends one of whoever holds the
// most), and of the check every request makes, and the heap bytes that one
// session holds. Then the sign-in's count of failures: the heap bytes that
// one failure keeps, with identifiers as long as an account's may be, and
// the time of the check before a password is checked, on an identifier
// that 6,000 addresses failed on within its window.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/timeutil/time.h"
#include "web/handler/usersession/throttle.h"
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

using vrn::web::handler::usersession::Throttle;

void BM_ThrottleFailureOfALongestIdentifier(benchmark::State& state) {
  std::chrono::steady_clock::time_point now{};
  Throttle throttle([&] { return now; });
  const std::size_t before = heapInUse();
  std::size_t n = 0;
  for (auto _ : state) {
    std::string identifier = std::to_string(n);
    identifier.resize(Throttle::kMaxIdentifierBytes, 'x');
    throttle.Failed("10." + std::to_string(n / 10 % 65536) + ".0.1:4000", identifier);
    ++n;
  }
  state.counters["heap bytes per failure"] = double(heapInUse() - before) / double(n);
  state.counters["kept"] = double(throttle.Kept());
}
BENCHMARK(BM_ThrottleFailureOfALongestIdentifier);

void BM_ThrottleCheckOfAnIdentifierUnderAttack(benchmark::State& state) {
  std::chrono::steady_clock::time_point now{};
  Throttle throttle([&] { return now; });
  for (int a = 0; a < 6000; ++a) {
    throttle.Failed("10." + std::to_string(a / 256) + "." + std::to_string(a % 256) + ".1:1", "owner");
  }
  for (auto _ : state) benchmark::DoNotOptimize(throttle.RetryAfter("10.200.0.1:1", "owner"));
}
BENCHMARK(BM_ThrottleCheckOfAnIdentifierUnderAttack);

}  // namespace

BENCHMARK_MAIN();
