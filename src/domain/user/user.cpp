/*
 * Builds new accounts from entered text and checks user names and passwords. New refuses nothing
 * itself, so callers run ValidateName and CheckPassword separately.
 */
#include "domain/user/user.h"
#include "domain/id/names.h"
#include "platform/text/text.h"

namespace vrn::domain::user {

using platform::text::Trim;

User New(std::string_view displayName, std::string_view name, std::string_view email, bool isAdmin) {
  User u;
  u.DisplayName = Trim(displayName);
  u.Name = Trim(name);
  u.Email = Trim(email);
  u.RegistrationDate = platform::timeutil::Time::NowRoundedToSecond();
  u.IsAdmin = isAdmin;
  u.IsShownPublic = true;
  u.IsEmailPublic = false;
  return u;
}

// Trims as New does, so the name checked is the name stored.
void ValidateName(std::string_view name) { id::CheckNewName(Trim(name), id::NameKind::User); }

namespace {

// The characters of UTF-8 text: every byte but the continuation bytes.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx: "ä" is C3 A4, and only C3 counts.
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

PasswordFault CheckPassword(std::string_view password) {
  // The minimum counts characters, the maximum bytes. A short password holding a NUL is reported
  // as TooShort.
  if (characters(password) < kMinPasswordCharacters) return PasswordFault::TooShort;
  if (password.size() > kMaxPasswordBytes) return PasswordFault::TooLong;
  if (password.find('\0') != std::string_view::npos) return PasswordFault::HasNul;
  return PasswordFault::None;
}

}  // namespace vrn::domain::user
