// Load on the server over loopback: a route that answers a small body,
// driven by wrk with 64 and then 256 connections for a few seconds each
// (the first argument, 3 by default). Prints wrk's requests per second and
// latency percentiles.

#include <fmt/format.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/http/server.h"
#include "platform/log/log.h"
#include "platform/router/router.h"

int main(int argc, char** argv) {
  using namespace vrn::platform;
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  log::Init(false);
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "wrk is not installed (apt-get install wrk)\n";
    return 1;
  }

  router::Router router;
  router.Get("/hello", [](http::Answer& a, http::Request&) { a.Write("Hello, world!\n"); });
  http::Server server(router);
  const int port = server.Start("127.0.0.1");

  int status = 0;
  for (const int connections : {64, 256}) {
    std::cout << fmt::format("== {} connections, {} s ==", connections, seconds) << std::endl;
    // timeout bounds the run even if wrk hangs.
    const std::string command = fmt::format("timeout {} wrk --latency -t4 -c{} -d{}s http://127.0.0.1:{}/hello",
                                            seconds + 30, connections, seconds, port);
    if (std::system(command.c_str()) != 0) status = 1;
  }
  server.Stop();
  return status;
}
