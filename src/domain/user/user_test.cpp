/*
 * Checks the profile a new account starts with, the refusal of user names, the limits on passwords
 * and the JSON form of an account, which must leave the password out.
 */
#include "domain/user/user.h"
#include "domain/id/refusal_testing.h"
#include "platform/jsonform/jsonform.h"

#include <gtest/gtest.h>

namespace vrn::domain::user {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

TEST(NewUser, TrimsAndSetsTheProfileFlags) {
  // The registration date is rounded and may fall slightly before the present moment; the second
  // of margin keeps the comparison below from failing by chance.
  const Time before = Time::Now().Add(-platform::timeutil::kSecond);
  // The name starts with an ideographic space (U+3000), so trimming has to know more than the
  // ASCII blanks.
  const User u = New(" Alice A. ", "\u3000alice\t", " a@example.org\n", true);
  EXPECT_EQ(u.DisplayName, "Alice A.");
  EXPECT_EQ(u.Name, "alice");
  EXPECT_EQ(u.ID(), id::ActorID("alice"));
  EXPECT_EQ(u.Email, "a@example.org");
  EXPECT_TRUE(u.IsAdmin);
  EXPECT_TRUE(u.Biography.empty());
  EXPECT_TRUE(u.IsShownPublic);
  EXPECT_FALSE(u.IsEmailPublic);
  EXPECT_EQ(u.RegistrationDate.Nanosecond(), 0);
  EXPECT_GE(u.RegistrationDate, before);
}

TEST(ValidateName, RefusesNamesThatCannotBeAddressed) {
  struct Case { std::string name; bool refused; };
  for (const auto& [name, refused] : std::vector<Case>{
           {"bo", false}, {" bob ", false}, {"explore", true}, {" explore ", true},
           {"a/b", true}, {"a#", true}, {"tab\tname", true}, {"..", true},
       }) {
    SCOPED_TRACE(name);
    // " bob " passes and " explore " is refused, which shows that the name is trimmed before the
    // rules are applied.
    EXPECT_EQ(id::RefusalOf([&] { ValidateName(name); }).has_value(), refused);
  }
}

// Rows sit on both sides of each limit: 7 and 8 characters, 72 and 73 bytes. Nineteen four-byte
// characters make 76 bytes and are too long. The NUL row passes its length of 9 explicitly, since
// the literal would otherwise end after "1234" and count as too short.
TEST(CheckPassword, EightCharactersToSeventyTwoBytesWithoutNul) {
  struct Case {
    std::string password;
    PasswordFault want;
  };
  for (const auto& [password, want] : std::vector<Case>{
           {"", PasswordFault::TooShort},
           {"1234567", PasswordFault::TooShort},
           {"12345678", PasswordFault::None},
           {"äöüß", PasswordFault::TooShort},  // eight bytes, four characters
           {"äöüßäöü", PasswordFault::TooShort},
           {"äöüßäöüß", PasswordFault::None},
           {"🔑🔑🔑🔑🔑🔑🔑🔑", PasswordFault::None},  // 32 bytes
           {"🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑", PasswordFault::TooLong},  // 76 bytes
           {std::string(72, 'x'), PasswordFault::None},
           {std::string(73, 'x'), PasswordFault::TooLong},
           {std::string("1234\0" "5678", 9), PasswordFault::HasNul},
       }) {
    SCOPED_TRACE(password.size());
    EXPECT_EQ(CheckPassword(password), want);
  }
}

TEST(UserJSON, WrittenAndReadBack) {
  User u;
  u.DisplayName = "A <b>";
  u.Name = "a";
  u.RegistrationDate = Time::FromCivil(2023, 3, 4, 5, 6, 7);
  u.IsShownPublic = true;
  const std::string text = jsonform::Write(u);
  EXPECT_EQ(text,
            R"({"DisplayName":"A \u003cb\u003e","Name":"a","Email":"","RegistrationDate":"2023-03-04T05:06:07Z",)"
            R"("IsAdmin":false,"Biography":"","IsShownPublic":true,"IsEmailPublic":false})");
  EXPECT_EQ(jsonform::Write(jsonform::Read<User>(text)), text);

  PasswordUser withSecret;
  // Assigns the User part alone; the password is set separately, and the text must still equal
  // that of the plain User.
  static_cast<User&>(withSecret) = u;
  withSecret.Password = "secret";
  EXPECT_EQ(jsonform::Write(withSecret), text);
}

}  // namespace
}  // namespace vrn::domain::user
