/*
 * Restarts the program through execv with one more glibc tunable in its environment, which the
 * restarted process inherits and recognizes.
 */
#include "platform/http/allocator.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Leaves the function below without effect in builds with AddressSanitizer.
#define VRN_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VRN_OWN_ALLOCATOR 1
#endif

namespace vrn::platform::http {
namespace {

constexpr const char* kVariable = "GLIBC_TUNABLES";
constexpr std::string_view kCacheCount = "glibc.malloc.tcache_count=";

}  // namespace

void RestartWithoutThreadCaches(char** argv) {
#ifdef VRN_OWN_ALLOCATOR
  (void)argv;
#else
  const char* found = std::getenv(kVariable);
  // Copied, since setenv may invalidate what getenv returned.
  const std::optional<std::string> before = found ? std::optional<std::string>(found) : std::nullopt;
  // This also ends the cycle: the restarted process finds the setting here.
  if (before && before->find(kCacheCount) != std::string::npos) return;
  std::string settings = before.value_or("");
  // Tunables are separated by colons, so existing ones are kept.
  if (!settings.empty()) settings += ':';
  settings += kCacheCount;
  settings += '0';
  if (::setenv(kVariable, settings.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not restarted: the server runs as it was started.
  if (before) {
    ::setenv(kVariable, before->c_str(), 1);
  } else {
    ::unsetenv(kVariable);
  }
#endif
}

}  // namespace vrn::platform::http
