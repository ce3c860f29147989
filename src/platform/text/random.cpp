/*
 * Draws bytes from the kernel until the requested number is there, then writes each as two
 * hexadecimal digits.
 */
#include "platform/text/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace vrn::platform::text {

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
  std::size_t got = 0;
  while (got < drawn.size()) {
    // getrandom may deliver fewer bytes than asked, so got moves on and the rest is requested
    // again.
    const ssize_t n = getrandom(drawn.data() + got, drawn.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading random bytes");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (const unsigned char b : drawn) {
    // High half first: 0xAF becomes "af".
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

}  // namespace vrn::platform::text
