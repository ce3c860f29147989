#include "cmd/vrn/listener.h"

#include <fmt/format.h>

#include <atomic>

#include "cmd/vrn/allocator.h"
#include "platform/http/error.h"
#include "platform/http/server.h"

namespace vrn::cmd {
namespace {

// The outer router answers these from the static folders, before any filter
// that reads the session or the database: the files come from the table of
// known files and go out with sendfile, so nothing in their way waits but
// the file system, and they are answered on the I/O threads.
bool staticFile(const platform::http::Request& r) {
  const std::string& path = r.Path();
  return (r.Method() == "GET" || r.Method() == "HEAD") && (path.starts_with("/static/") || path == "/favicon.ico");
}

// While it lives, a stop signal runs stop.
class StopOnSignal {
 public:
  StopOnSignal(StopSignals& signals, std::function<void()> stop) : signals_(signals) {
    signals_.OnStop(std::move(stop));
  }
  ~StopOnSignal() { signals_.OnStop({}); }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  StopSignals& signals_;
};

}  // namespace

void ListenAndServe(const std::string& host, long port, platform::http::Handler handler, StopSignals& signals,
                    const std::string& dataDir) {
  if (port < 0 || port > 65535) throw ListenError(fmt::format("listen tcp {}:{}: invalid port", host, port));
  platform::http::ServerOptions options;
  options.answerOnIOThread = staticFile;
  options.onThreadStart = AllocateAs;
  options.onIdle = ReleaseThreadCache;
  options.spoolKeepsRoomFor = dataDir;
  platform::http::Server server(std::move(handler), options);
  std::atomic<bool> stopped{false};
  try {
    server.Bind(host, static_cast<int>(port));
    // A signal between these two lines stops the server before it serves:
    // then Serve has nothing to serve.
    const StopOnSignal stopping(signals, [&] {
      stopped = true;
      server.Stop();
    });
    server.Serve();
  } catch (const platform::http::Error& e) {
    if (!stopped) throw ListenError(e.what());
  }
}

}  // namespace vrn::cmd
