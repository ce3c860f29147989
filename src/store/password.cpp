#include "store/password.h"

#include <crypt.h>

#include <cstring>
#include <memory>

#include "store/errors.h"

namespace vrn::store {
namespace {

// Whether bcrypt would read the whole password.
bool readsWhole(std::string_view password) {
  return password.size() <= kMaxPasswordBytes && password.find('\0') == std::string_view::npos;
}

// crypt_data is large (tens of kilobytes) and must start zeroed.
std::unique_ptr<crypt_data> newCryptData() {
  auto cd = std::make_unique<crypt_data>();
  std::memset(cd.get(), 0, sizeof(crypt_data));
  return cd;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) {
    throw Error("the password is longer than 72 bytes, which is the most that can be checked");
  }
  if (!readsWhole(password)) throw Error("the password must not contain a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt takes them from the system's source.
  if (!crypt_gensalt_rn("$2a$", kPasswordCost, nullptr, 0, setting, sizeof setting)) {
    throw Error(std::string("cannot make a password salt: ") + std::strerror(errno));
  }
  auto cd = newCryptData();
  const std::string clear(password);
  const char* hash = crypt_rn(clear.c_str(), setting, cd.get(), sizeof(crypt_data));
  if (!hash) throw Error(std::string("cannot hash the password: ") + std::strerror(errno));
  return hash;
}

bool CheckPassword(std::string_view password, std::string_view hash) {
  const std::string stored(hash);
  auto cd = newCryptData();
  const std::string clear(password);
  const char* again = crypt_rn(clear.c_str(), stored.c_str(), cd.get(), sizeof(crypt_data));
  if (!again || stored.size() < 7 || stored.compare(0, 2, "$2") != 0) {
    throw Error("the stored password hash is no bcrypt hash");
  }
  const std::size_t n = std::strlen(again);
  unsigned char diff = n == stored.size() ? 0 : 1;
  for (std::size_t i = 0; i < n && i < stored.size(); ++i) {
    diff |= static_cast<unsigned char>(again[i] ^ stored[i]);
  }
  return diff == 0 && readsWhole(password);
}

}  // namespace vrn::store
