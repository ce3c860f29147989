#pragma once
// The HTTP listener: serves on host and port until a stop signal (stop.h).

#include <stdexcept>
#include <string>

#include "cmd/vrn/stop.h"
#include "platform/http/handler.h"

namespace vrn::cmd {

class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An empty host listens on all interfaces. Returns once a stop signal has
// stopped the server and the requests under way have finished. Throws
// ListenError when the address cannot be served. The spool of long answers
// keeps room on its disk for the files of dataDir, the database's folder,
// to grow (see ServerOptions::spoolKeepsRoomFor).
void ListenAndServe(const std::string& host, long port, platform::http::Handler handler, StopSignals& signals,
                    const std::string& dataDir);

}  // namespace vrn::cmd
