// Writing answers: a handler writes a 300 KB page in 1 KB pieces, as a
// template does, and one client reads it again and again over a kept-alive
// loopback connection. Bytes per second count the page bodies; faults/req
// counts the page faults of the whole process per request, which stay near
// zero when answers are written into memory the process already holds.
//
// Budget: 100 MB/s or better.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/http/server.h"
#include "platform/log/log.h"
#include "platform/testutil/testutil.h"

namespace {

using namespace vrn::platform;

constexpr std::size_t kPage = 300 * 1000;
constexpr std::size_t kPiece = 1000;

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Reads one answer: the head, then as many bytes as it says.
bool readAnswer(int fd, std::string& buf) {
  buf.clear();
  std::size_t need = std::string::npos;
  char chunk[65536];
  while (need == std::string::npos || buf.size() < need) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    if (need == std::string::npos) {
      const auto end = buf.find("\r\n\r\n");
      const auto length = buf.find("Content-Length: ");
      if (end != std::string::npos && length != std::string::npos) {
        need = end + 4 + std::strtoul(buf.c_str() + length + 16, nullptr, 10);
      }
    }
  }
  return true;
}

void BM_WriteLargePage(benchmark::State& state) {
  log::Init(false);
  const std::string piece(kPiece, 'x');
  http::ServerOptions options;
  options.maxRequestsPerConnection = std::size_t{1} << 30;  // one connection for every iteration
  http::Server server(
      [&piece](http::Answer& a, http::Request&) {
        a.Header().Set("Content-Type", "text/html; charset=utf-8");
        for (std::size_t i = 0; i < kPage / kPiece; ++i) a.Write(piece);
      },
      options);
  const int port = server.Start();
  const int fd = testutil::ConnectLoopback(port);
  if (fd < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  const std::string request = "GET /page HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string answer;
  answer.reserve(kPage + 1024);
  for (int warm = 0; warm < 50; ++warm) {  // the pool of buffers fills, and the kernel's socket buffers grow
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    readAnswer(fd, answer);
  }
  const long faults = minorFaults();
  for (auto _ : state) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (!readAnswer(fd, answer)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPage));
  state.counters["faults/req"] =
      benchmark::Counter(static_cast<double>(minorFaults() - faults) / static_cast<double>(state.iterations()));
  ::close(fd);
}
BENCHMARK(BM_WriteLargePage)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
