#include "cmd/vrn/listener.h"

#include <fmt/format.h>

#include "platform/http/error.h"
#include "platform/http/server.h"

namespace vrn::cmd {

void ListenAndServe(const std::string& host, long port, platform::http::Handler handler) {
  if (port < 0 || port > 65535) throw ListenError(fmt::format("listen tcp {}:{}: invalid port", host, port));
  platform::http::Server server(std::move(handler));
  try {
    server.ListenAndServe(host, static_cast<int>(port));
  } catch (const platform::http::Error& e) {
    throw ListenError(e.what());
  }
}

}  // namespace vrn::cmd
