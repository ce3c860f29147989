#include "web/handler/run_ids.h"

#include "platform/securecookie/codec.h"
#include "platform/securecookie/securecookie.h"

namespace vrn::web::handler {

namespace {
constexpr std::size_t kRunIDBytes = 16;
}  // namespace

std::string NewRunID() {
  return platform::securecookie::HexEncode(platform::securecookie::RandomKey(kRunIDBytes));
}

std::optional<std::string> PostedRunID(const platform::http::Request& r) {
  std::string id = r.FormValue("runID").value_or("");
  if (id.empty()) return id;
  if (id.size() != 2 * kRunIDBytes || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return std::nullopt;
  }
  return id;
}

}  // namespace vrn::web::handler
