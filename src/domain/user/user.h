#pragma once
// User accounts. A user's name is its ActorID, in one name space with groups.

#include "domain/id/id.h"
#include "domain/id/names.h"
#include "platform/timeutil/time.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vrn::domain::user {

struct User {
  std::string DisplayName;
  std::string Name;
  std::string Email;
  platform::timeutil::Time RegistrationDate;
  bool IsAdmin = false;
  std::string Biography;
  bool IsShownPublic = false;
  bool IsEmailPublic = false;

  id::ActorID ID() const { return id::ActorID(Name); }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("DisplayName", s.DisplayName);
    v("Name", s.Name);
    v("Email", s.Email);
    v("RegistrationDate", s.RegistrationDate);
    v("IsAdmin", s.IsAdmin);
    v("Biography", s.Biography);
    v("IsShownPublic", s.IsShownPublic);
    v("IsEmailPublic", s.IsEmailPublic);
  }
};

// A user with the password as entered, handed to the user store on
// registration and profile changes. Its JSON form is that of the User: the
// password is never written.
struct PasswordUser : User {
  std::string Password;
};

// The three texts trimmed, registered now (rounded to the second), shown in
// public with the e-mail address hidden.
User New(std::string_view displayName, std::string_view name, std::string_view email, bool isAdmin);

// Refuses a user name (after trimming) that could not be addressed in a path:
// one longer than id::kMaxOwnerNameBytes, one with "/", "\", "?", "#" or
// control bytes, or a fixed word of the route table. Whether the name is
// free is the registration's own check.
void ValidateName(std::string_view name);

// The longest display name and e-mail address that an account takes, in
// bytes: the display name stands on every page beside the user's name, and
// no mail system carries an address longer than 254.
inline constexpr std::size_t kMaxDisplayNameBytes = 128;
// The longest user name an account is given: the cap of the name rules on
// the names of owners. With kMaxEmailBytes it is what one types to sign in,
// and the sign-in refuses a longer identifier unread, before anything about
// it is counted or kept.
inline constexpr std::size_t kMaxAccountNameBytes = id::kMaxOwnerNameBytes;
inline constexpr std::size_t kMaxEmailBytes = 254;

// A password is at least 8 characters long (as the forms say; a character of
// UTF-8 counts once, whatever its bytes). bcrypt reads no more than 72 bytes
// and stops at a NUL byte, so a longer password, or one holding a NUL, could
// not be told from another that shares its start and is refused as well.
inline constexpr std::size_t kMinPasswordCharacters = 8;
inline constexpr std::size_t kMaxPasswordBytes = 72;

enum class PasswordFault { None, TooShort, TooLong, HasNul };

// The first rule the password breaks, in the order of PasswordFault.
PasswordFault CheckPassword(std::string_view password);

}  // namespace vrn::domain::user
