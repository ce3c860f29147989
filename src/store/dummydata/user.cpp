/*
 * Supplies the clock functions behind the sample world's time stamps, the calendar shift for dates
 * in the past, and the sample users.
 */
#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

using domain::user::PasswordUser;
using platform::timeutil::Time;

Time nowUTC() { return Time::NowRoundedToSecond().UTC(); }
Time nowLocal() { return Time::NowRoundedToSecond(); }
Time exactNowUTC() { return Time::Now().UTC(); }

Time calendarShift(const Time& t, int years, int months, int days) {
  // Year, month and day are shifted as plain numbers and may leave their ranges: 1 February moved
  // back by two months and a day is month 0, day 0. FromCivil has to carry that into a real date.
  return Time::FromCivil(t.Year() + years, t.Month() + months, t.Day() + days, t.Hour(), t.Minute(), t.Second(),
                         t.Nanosecond(), t.Offset());
}

namespace {

PasswordUser user(const char* name, const char* displayName, const char* email, const char* password, bool isAdmin,
                  Time registered) {
  PasswordUser u;
  u.Name = name;
  u.DisplayName = displayName;
  u.Email = email;
  u.Password = password;
  u.IsAdmin = isAdmin;
  u.RegistrationDate = registered;
  u.IsShownPublic = true;
  return u;
}

}  // namespace

// Append new users at the end: the owners and members of the sample projects are picked by
// position in this list.
std::vector<PasswordUser> sampleUsers() {
  return {
      user("defaultuser", "DefaultUser", "defaultuser@example.org", "sample", false, nowUTC()),
      user("admin", "admin", "admin@example.org", "keeper", true, nowLocal()),
      user("lenawinter", "Lena Winter", "lena.winter@gmail.com", "winter", false, nowLocal()),
      user("tomasberg", "Tomas Berg", "tomas.berg@outlook.com", "harbor", false, nowLocal()),
      user("miraokafor", "Mira Okafor", "mira.okafor@gmx.net", "pebble", false, nowLocal()),
  };
}

}  // namespace vrn::store::dummydata
