#include "platform/abort/abort.h"
#include "web/sessions/sessions.h"

namespace vrn::web::sessions {
namespace {

// Set once at start-up, before the server takes requests; only read after.
std::shared_ptr<const Store> processStore;

constexpr std::size_t kKeySize = 64;

}  // namespace

void InitSessionManagement(std::shared_ptr<const userDAO> users) {
  const auto bootTime = platform::timeutil::Time::Now().UTC();
  platform::securecookie::Store cookies(platform::securecookie::RandomKey(kKeySize), cookieAge);
  processStore = std::make_shared<const Store>(std::move(cookies), std::move(users), bootTime);
}

std::shared_ptr<const Store> ProcessStore() {
  if (!processStore) platform::abort::Throw("The session store is used before InitSessionManagement");
  return processStore;
}

}  // namespace vrn::web::sessions
