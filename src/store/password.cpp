#include "store/password.h"

#include <crypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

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

// The hash of a password nobody knows, at the cost of every stored hash.
constexpr std::string_view kNobodysHash = "$2b$10$SIHhnO0Xe6G5qDKd9JJOJOGnp9H617IkdD33hwAOq6FHXXKYJG2F6";

// A password bcrypt would cut is checked in the form of one it reads whole,
// which costs the same and matches nothing that it could be mistaken for.
const char* cryptOf(std::string_view password, const char* setting, crypt_data* cd) {
  const std::string clear = readsWhole(password) ? std::string(password) : std::string(kMaxPasswordBytes, '#');
  return HashingGate().Through([&] { return crypt_rn(clear.c_str(), setting, cd, sizeof(crypt_data)); });
}

}  // namespace

Gate::Gate(int slots) : slots_(std::max(1, slots)) {}

std::uint64_t Gate::Passed() const {
  std::lock_guard lock(mu_);
  return passed_;
}

Gate::Slot::Slot(Gate& g) : gate_(g) {
  std::unique_lock lock(gate_.mu_);
  gate_.freed_.wait(lock, [&] { return gate_.busy_ < gate_.slots_; });
  ++gate_.busy_;
  ++gate_.passed_;
}

Gate::Slot::~Slot() {
  {
    std::lock_guard lock(gate_.mu_);
    --gate_.busy_;
  }
  gate_.freed_.notify_one();
}

Gate& HashingGate() {
  static Gate gate(static_cast<int>(std::thread::hardware_concurrency() / 2));
  return gate;
}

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
  const char* hash = cryptOf(password, setting, cd.get());
  if (!hash) throw Error(std::string("cannot hash the password: ") + std::strerror(errno));
  return hash;
}

bool CheckPassword(std::string_view password, std::string_view hash) {
  const std::string stored(hash);
  auto cd = newCryptData();
  const char* again = cryptOf(password, stored.c_str(), cd.get());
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

void CheckPasswordOfNobody(std::string_view password) { (void)CheckPassword(password, kNobodysHash); }

}  // namespace vrn::store
