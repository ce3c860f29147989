#pragma once
// The HTTP listener: serves on host and port until the process ends.

#include <stdexcept>
#include <string>

#include "platform/http/handler.h"

namespace vrn::cmd {

class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An empty host listens on all interfaces. Throws ListenError when the
// address cannot be served.
void ListenAndServe(const std::string& host, long port, platform::http::Handler handler);

}  // namespace vrn::cmd
