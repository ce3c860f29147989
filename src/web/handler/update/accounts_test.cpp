// Profile changes and the system settings, through the real route table
// over a real database (and one handler over fakes).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/system/system.h"
#include "domain/user/user.h"
#include "platform/http/request.h"
#include "platform/timeutil/time.h"
#include "web/handler/update/accounts.h"
#include "web/handlertest/fakes.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/middleware/keys.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::update {
namespace {

using domain::id::ActorID;
using domain::system::SystemSettings;
using platform::http::Headers;
using platform::http::Result;
using platform::timeutil::Time;
using ::testing::HasSubstr;
using ::testing::Not;
using handlertest::writes::kPassword;
using handlertest::writes::WritesSite;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs with "&" in the order given and escapes the values only, so a key must need no
// escaping. An empty value still sends its key: {"user", "mia"} and {"bio", ""} become
// "user=mia&bio=".
std::string encoded(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + slugs::URLEncode(v);
  return body;
}

// The fields with some replaced or, for the value "-", left out.
Fields with(Fields fields, const Fields& changes) {
  // Each change first removes the field of that name and then appends the new one at the end. So a
  // name the form lacked is added, the order of the fields may change, and of two changes to one
  // name the later wins.
  for (const auto& [k, v] : changes) {
    std::erase_if(fields, [&](const auto& f) { return f.first == k; });
    // The marker "-" can therefore not be sent as a value by way of this helper. An empty string
    // is no marker: it sends the field without content, which the handlers may treat differently
    // from a missing one.
    if (v != "-") fields.emplace_back(k, v);
  }
  return fields;
}

// mia's profile as the settings form sends it, changing address and biography.
Fields profile(const Fields& changes = {}) {
  // An empty newPassword asks for no new password. Both flags are the opposite of what mia's
  // account starts with, so a stored form shows in each of them.
  return with({{"user", "mia"}, {"userPassword", kPassword}, {"email", "mia@new.example.org"},
               {"bio", "Testing *since* 2010"}, {"newPassword", ""}, {"isShownPublic", "false"},
               {"isEmailPublic", "true"}},
              changes);
}

// All rows run against one site and one account. The valid change has to stay last, since the
// refused rows before it expect mia's first values, and the wrong passwords among them must stay
// below the throttle's limit or the last row would be answered with 429.
TEST(ProfileEdit, EveryFieldIsCheckedBeforeAnythingIsStored) {
  WritesSite site;
  struct Row {
    // The caller is the name of the signed-in user, or empty for a visitor.
    std::string what, caller;
    Fields fields;
    int status;
    std::string body;  // the plain-text answer of invalid fields; "*" any body
    bool stored;
    // Appended to the path as it stands, with its own question mark. The default lets the other
    // rows leave it out.
    std::string query = "";
  };
  // Two rows sit just past a limit. "@example.org" has 12 bytes, so kMaxEmailBytes - 11 bytes
  // before it make an address one byte too long; 73 bytes of password are one more than the 72
  // that bcrypt reads. The row with the password in the query leaves it out of the body, so a 403
  // shows that the query does not count.
  for (const Row& row : std::vector<Row>{
           {"a flag that is no truth value", "mia", profile({{"isShownPublic", "yes"}}), 400,
            "Invalid Fields:\n - IsShownPublic is not a boolean\n\n", false},
           {"an empty address and a missing flag", "mia", profile({{"email", " "}, {"isEmailPublic", "-"}}), 400,
            "Invalid Fields:\n - Email is empty\n - IsEmailPublic is not a boolean\n\n", false},
           {"an address longer than any account may have", "mia",
            profile({{"email", std::string(domain::user::kMaxEmailBytes - 11, 'm') + "@example.org"}}), 400,
            "Invalid Fields:\n - Email is too long\n\n", false},
           {"a short new password", "mia", profile({{"newPassword", "short"}}), 400,
            "Invalid Fields:\n - NewPassword is too short\n\n", false},
           {"a new password bcrypt would cut", "mia", profile({{"newPassword", std::string(73, 'p')}}), 400,
            "Invalid Fields:\n - NewPassword is too long\n\n", false},
           {"an address another account holds", "mia", profile({{"email", "olivia@example.org"}}), 409, "*", false},
           {"a visitor", "", profile(), 403, "*", false},
           {"another user's profile", "theo", profile(), 403, "*", false},
           {"a profile that no user has", "mia", profile({{"user", "nobody"}}), 404, "*", false},
           {"a wrong current password", "mia", profile({{"userPassword", "not it"}}), 403, "*", false},
           {"the current password in the query only", "mia", profile({{"userPassword", "-"}}), 403, "*", false,
            "?userPassword=" + slugs::URLEncode(kPassword)},
           {"a valid change", "mia", profile(), 200, "", true},
       }) {
    SCOPED_TRACE(row.what);
    // The path names mia in every row. The row for "nobody" differs from the valid one only in the
    // user field and still gets a 404, so a row picks the profile by that field and not by the
    // path.
    const Result r = site.form(row.caller, "PUT", "/users/mia/settings" + row.query, encoded(row.fields)).answer;
    EXPECT_EQ(r.status, row.status) << r.body;
    if (row.body != "*") {
      EXPECT_EQ(r.body, row.body);
    }
    // Invalid fields are answered with the bare list, not with a page, so the type has to say so.
    if (row.status == 400) {
      EXPECT_THAT(r.headers.Get("Content-Type").value_or(""), HasSubstr("text/plain"));
    }
    // Read back from the store after every row, refused or not, so that a form stored in part
    // before its refusal would show here.
    const auto mia = site.site().Stores().users.Get(ActorID("mia"));
    ASSERT_TRUE(mia);
    EXPECT_EQ(mia->Email, row.stored ? "mia@new.example.org" : "mia@example.org");
    EXPECT_EQ(mia->Biography, row.stored ? "Testing *since* 2010" : "");
    // The account starts with the profile shown and the address hidden, and the form asks for the
    // reverse. That is why this flag is expected to be the negation of stored and the next one
    // stored itself.
    EXPECT_EQ(mia->IsShownPublic, !row.stored);
    EXPECT_EQ(mia->IsEmailPublic, row.stored);
    // The form has no field for the display name, so even a stored change must carry the old one
    // over.
    EXPECT_EQ(mia->DisplayName, "Writer mia");
  }
  // Without a new password the old one still opens the account.
  EXPECT_TRUE(site.site().Stores().users.Validate("mia", kPassword));
  // The row that asked for olivia's address must leave her account alone as well as mia's.
  EXPECT_EQ(site.site().Stores().users.Get(ActorID("olivia"))->Email, "olivia@example.org");
}

// The password is checked twice: in the store itself, where the old one must fail and the new one
// pass, and then through the sign-in route.
TEST(ProfileEdit, ANewPasswordReplacesTheOldOne) {
  WritesSite site;
  const Result r = site.form("mia", "PUT", "/users/mia/settings",
                             encoded(profile({{"newPassword", "a new password"}})))
                       .answer;
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_FALSE(site.site().Stores().users.Validate("mia", kPassword));
  EXPECT_TRUE(site.site().Stores().users.Validate("mia", "a new password"));
  // The same form also moved the account to a new address, so this sign-in proves both changes at
  // once. The body is escaped by hand: %40 stands for "@" and %20 for a space.
  EXPECT_EQ(site.site().Serve("POST", "/signin", handlertest::Form(),
                              "inputIdentifier=mia%40new.example.org&inputPassword=a%20new%20password")
                .answer.status,
            200);
}

// A stolen cookie must not let its holder guess the password at leisure:
// wrong passwords count in the sign-in's throttle, so past its limit the
// right one is refused too, on the profile form and at sign-in alike.
TEST(ProfileEdit, WrongPasswordsCountInTheSignInsLimit) {
  WritesSite site;
  // Uses up the whole allowance. Each guess must still get the 403 of a wrong password, since a
  // 429 in here would mean that the limit came too early.
  for (int i = 0; i < usersession::Throttle::kMaxFailures; ++i) {
    const Result wrong =
        site.form("mia", "PUT", "/users/mia/settings", encoded(profile({{"userPassword", "guess"}}))).answer;
    ASSERT_EQ(wrong.status, 403) << i;
  }
  // This is the form that gets a 200 elsewhere; only the failures counted before it turn the
  // answer into a 429. A refusal that depended on the password would tell a guesser when he had
  // hit the right one.
  const Result right = site.form("mia", "PUT", "/users/mia/settings", encoded(profile())).answer;
  EXPECT_EQ(right.status, 429);
  EXPECT_TRUE(right.headers.Has("Retry-After"));
  EXPECT_EQ(handlertest::PageTitle(right), "Profile not saved");
  EXPECT_EQ(site.site().Stores().users.Get(ActorID("mia"))->Email, "mia@example.org");  // nothing saved
  // No sign-in has failed in this test, so a 429 here can only come from the failures on the
  // profile form.
  const Result signIn = site.site()
                            .Serve("POST", "/signin", handlertest::Form(),
                                   std::string("inputIdentifier=mia&inputPassword=") + slugs::URLEncode(kPassword))
                            .answer;
  EXPECT_EQ(signIn.status, 429);
}

// The owner is signed in already: what others guess at his account from
// other addresses, at the sign-in by name or by address or with a copy of
// his cookie, leaves his own profile form open to him, and his sign-in from
// an address of his own; the guessers are held back where they guessed.
TEST(ProfileEdit, GuessesFromOtherAddressesLeaveTheOwnersFormOpen) {
  // The identifier goes into the body unescaped, so callers write "%40" for "@", while the
  // password is escaped here. The port is added because the server is given the peer as address
  // and port.
  const auto signIn = [](WritesSite& site, const std::string& identifier, const std::string& password,
                         const std::string& address) {
    return site.site()
        .Serve("POST", "/signin", handlertest::Form(),
               "inputIdentifier=" + identifier + "&inputPassword=" + slugs::URLEncode(password), address + ":4000")
        .answer.status;
  };
  // Sends the valid profile form with mia's own session from any address, so the password and the
  // address are all that differs between calls.
  const auto formFrom = [](WritesSite& site, const std::string& password, const std::string& address) {
    return site.site()
        .Serve("PUT", "/users/mia/settings", site.headers("mia", "application/x-www-form-urlencoded"),
               encoded(profile({{"userPassword", password}})), address + ":4000")
        .answer.status;
  };
  struct Row {
    std::string what;
    std::function<int(WritesSite&, int)> guess;  // the i-th guess's status
    // What each wrong guess is answered with: 401 at the sign-in, 403 on the form.
    int status;
    std::function<int(WritesSite&)> guessAgain;  // the right password where the guesses came from
  };
  for (const auto& row : std::vector<Row>{
           {"a stranger's sign-ins by name",
            [&](WritesSite& site, int) { return signIn(site, "mia", "guess", "10.9.0.1"); }, 401,
            [&](WritesSite& site) { return signIn(site, "mia", kPassword, "10.9.0.1"); }},
           {"sign-ins by e-mail address from many addresses",
            [&](WritesSite& site, int i) {
              return signIn(site, "mia%40example.org", "x", "10.9.1." + std::to_string(i));
            },
            401, [&](WritesSite& site) { return signIn(site, "mia%40example.org", kPassword, "10.9.1.3"); }},
           {"the form sent with a copy of his cookie from elsewhere",
            [&](WritesSite& site, int) { return formFrom(site, "guess", "10.9.2.1"); }, 403,
            [&](WritesSite& site) { return formFrom(site, kPassword, "10.9.2.1"); }},
       }) {
    SCOPED_TRACE(row.what);
    // A new site for each row, because the owner's form below changes mia's address, and the next
    // row would otherwise start from a changed account and from failures already counted.
    WritesSite site;
    // Opens the owner's session before the first guess, as the case to be tested is that of a user
    // who is signed in already.
    site.session("mia");
    for (int i = 0; i < usersession::Throttle::kMaxFailures; ++i) ASSERT_EQ(row.guess(site, i), row.status) << i;

    // Sent without naming an address, so it comes from the default one, which none of the guesses
    // used.
    const Result own = site.form("mia", "PUT", "/users/mia/settings", encoded(profile())).answer;
    EXPECT_EQ(own.status, 200) << own.body;
    EXPECT_EQ(site.site().Stores().users.Get(ActorID("mia"))->Email, "mia@new.example.org");
    // This address has no failures of its own. The full count that the guesses left for the
    // account must not keep the owner out here.
    EXPECT_EQ(signIn(site, "mia", kPassword, "10.9.3.1"), 200);
    // The password is right this time, so a 429 shows that the guessers' place is held back and
    // not merely that their guess was wrong.
    EXPECT_EQ(row.guessAgain(site), 429);
  }
}

// A copy of the cookie guesses no faster on the form than at the sign-in:
// from five addresses, the name's count and then one guess for each further
// address, where the form took every guess that each address's own count
// allowed. The owner still signs in from an address of his own.
TEST(ProfileEdit, TheFormsGuessesFromManyAddressesAreBoundedLikeSignIns) {
  WritesSite site;
  // One set of headers serves all the requests, so the five addresses share a single cookie.
  const Headers copied = site.headers("mia", "application/x-www-form-urlencoded");
  std::vector<int> checked;  // wrong passwords per address until it was held back
  for (int a = 0; a < 5; ++a) {
    int n = 0;
    // Counts the answers that say the password was checked and found wrong; the first other status
    // ends the loop. The bound of 20 lies above the limit and keeps the loop finite should no
    // guess ever be held back.
    while (n < 20 && site.site()
                             .Serve("PUT", "/users/mia/settings", copied,
                                    encoded(profile({{"userPassword", "guess " + std::to_string(n)}})),
                                    "10.8.0." + std::to_string(a) + ":4000")
                             .answer.status == 403) {
      ++n;
    }
    checked.push_back(n);
  }
  // Ten guesses fill the count of the name at the first address, and each further address then
  // gets one: 14 in all, where five separate counts of ten would have allowed 50.
  EXPECT_EQ(checked, (std::vector<int>{10, 1, 1, 1, 1}));
  EXPECT_EQ(site.site()
                .Serve("POST", "/signin", handlertest::Form(),
                       std::string("inputIdentifier=mia&inputPassword=") + slugs::URLEncode(kPassword),
                       "10.8.1.1:4000")
                .answer.status,
            200);
}

// A new password signs out every other browser of the user, and a copy of
// the cookie that made the change; the browser that made it goes on under
// the new cookie of its answer.
TEST(ProfileEdit, ANewPasswordEndsTheUsersOtherSessions) {
  WritesSite site;
  // Signs in a second time, apart from the session that sends the form below, so that mia has two
  // sessions when the password changes.
  const Headers other = site.site().SignIn("mia", kPassword);
  const Headers copied = site.session("mia");
  const Result changed = site.form("mia", "PUT", "/users/mia/settings",
                                   encoded(profile({{"newPassword", "a new password"}})))
                             .answer;
  ASSERT_EQ(changed.status, 200) << changed.body;
  const std::string cookie = changed.headers.Get("Set-Cookie").value_or("");
  // Stops here when no cookie was set; the row for the new cookie could then only fail with a
  // misleading status.
  ASSERT_FALSE(cookie.empty());
  // A browser sends back only the name and value, not the attributes behind the first semicolon:
  // "a=b; Path=/" becomes "a=b". Without a semicolon the whole text is kept.
  const Headers renewed{{"Cookie", cookie.substr(0, cookie.find(';'))}};
  struct Row {
    std::string what;
    Headers session;
    int status;
  };
  for (const auto& [what, session, status] : std::vector<Row>{
           {"another browser", other, 403}, {"a copy of the old cookie", copied, 403}, {"the new cookie", renewed, 200}}) {
    SCOPED_TRACE(what);
    // The page is one that mia may see and a visitor may not, so 200 means that the session still
    // lives and 403 that it has ended.
    EXPECT_EQ(site.site().Serve("GET", "/olivia/Private/testcases/", session).answer.status, status);
  }
}

// Without a new password the sessions stay as they are.
TEST(ProfileEdit, AProfileChangeAloneKeepsTheSessions) {
  WritesSite site;
  const Headers other = site.site().SignIn("mia", kPassword);
  const Result changed = site.form("mia", "PUT", "/users/mia/settings", encoded(profile())).answer;
  ASSERT_EQ(changed.status, 200) << changed.body;
  // A new cookie would mean that the session had been renewed, which only a new password calls
  // for.
  EXPECT_FALSE(changed.headers.Has("Set-Cookie"));
  EXPECT_EQ(site.site().Serve("GET", "/olivia/Private/testcases/", other).answer.status, 200);
  // Both sessions are tried: the other browser's above and here the one that sent the form.
  EXPECT_EQ(site.site().Serve("GET", "/olivia/Private/testcases/", site.session("mia")).answer.status, 200);
}

// The signed-in user is known before anything costly runs: a visitor,
// another user's name and a name that no user has (404) are refused
// without a password check, which the fake would fail with a 500.
TEST(ProfileEdit, NoPasswordCheckUnlessTheUserNamesHimself) {
  auto users = std::make_shared<handlertest::FakeUsers>();
  // Makes a 500 the sign that the password check was reached, so the rows below can tell by status
  // how far a request got.
  users->failValidate = true;
  // Fails every save, which only matters in the last part of the test, where the password check
  // passes.
  struct Adder : UserAdder {
    void Add(const domain::user::PasswordUser&) const override { throw std::runtime_error("disk I/O error"); }
  };
  // The handler needs something to renew sessions with, but no answer expected here depends on it.
  struct Sessions : SessionEnder {
    void Renew(platform::http::Answer&, platform::http::Request&, const domain::user::User&) const override {}
  };
  // The handler is built directly from its stores, with a throttle of its own and without the
  // route table. Nothing reads a cookie here, so the caller is put into the request by hand
  // further down.
  const auto put = EditProfilePut({.Accounts = std::make_shared<Adder>(),
                                   .Passwords = users,
                                   .Users = users,
                                   .Sessions = std::make_shared<Sessions>()},
                                  std::make_shared<usersession::Throttle>());
  const auto mia = std::make_shared<domain::user::User>(domain::user::New("Mia", "mia", "mia@example.org", false));
  users->Add(domain::user::New("Olivia", "olivia", "olivia@example.org", false), "her password");
  users->Add(*mia, kPassword);
  struct Row {
    std::string what;
    std::shared_ptr<domain::user::User> caller;
    std::string user;
    int status;
  };
  // A visitor gets a 403 whether the name exists or not, so the answer does not tell him which
  // names are taken. The last row is the control: mia naming himself does reach the check, and its
  // 500 proves that the fake would have shown in the other rows.
  for (const auto& [what, caller, user, status] : std::vector<Row>{{"a visitor", nullptr, "mia", 403},
                                                                    {"a visitor naming nobody", nullptr, "nobody", 403},
                                                                    {"another user", mia, "olivia", 403},
                                                                    {"an unknown name", mia, "nobody", 404},
                                                                    {"the user himself", mia, "mia", 500}}) {
    SCOPED_TRACE(what);
    const auto h = [&](platform::http::Answer& w, platform::http::Request& r) {
      // Takes the place of the session middleware. A null caller stands for a visitor.
      middleware::AddToContext(r, middleware::UserKey(), caller);
      put(w, r);
    };
    const Result r =
        handlertest::Serve(h, "PUT", "/users/mia/settings", handlertest::Form(), encoded(profile({{"user", user}})))
            .answer;
    EXPECT_EQ(r.status, status);
  }
  // A failing save is our fault, not the client's.
  users->failValidate = false;
  users->Add(*mia, kPassword);
  const auto h = [&](platform::http::Answer& w, platform::http::Request& r) {
    middleware::AddToContext(r, middleware::UserKey(), mia);
    put(w, r);
  };
  const Result failed =
      handlertest::Serve(h, "PUT", "/users/mia/settings", handlertest::Form(), encoded(profile())).answer;
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(handlertest::PageTitle(failed), "Not yet recognized error!");
}

// The system settings form with every field valid.
Fields settingsForm(const Fields& changes = {}) {
  // The two ends agree: 1924992000 is midnight UTC at the start of 2031, the moment at which the
  // last day, 12/31/2030, is over. The start, 1900000000, lies in March 2030, so tests that want
  // the message shown replace it.
  return with({{"globalMessage", "Maintenance on **Friday**"},
               {"globalMessageType", "warning"},
               {"isDisplayMessage", "true"},
               {"isGlobalMessageExpirationDate", "true"},
               {"isAccessAllowed", "true"},
               {"isRegistrationAllowed", "true"},
               {"isEmailVerification", "false"},
               {"globalMessageTimeStamp", "1900000000"},
               {"globalMessageExpirationDateUnix", "1924992000"},
               {"globalMessageExpirationDate", "12/31/2030"}},
              changes);
}

TEST(SystemSettingsEdit, FieldsAreCheckedAndStoredWhole) {
  WritesSite site;
  // What the unchanged form must be stored as. The flag for e-mail verification is sent as false
  // and is left at its default here.
  SystemSettings want;
  want.IsDisplayGlobalMessage = true;
  want.IsGlobalMessageExpirationDate = true;
  want.IsAccessAllowed = true;
  want.IsRegistrationAllowed = true;
  want.GlobalMessage = "Maintenance on **Friday**";
  want.GlobalMessageType = "warning";
  want.GlobalMessageTimeStamp = "1900000000";
  want.GlobalMessageExpirationDateUnix = "1924992000";
  want.GlobalMessageExpirationDate = Time::FromCivil(2030, 12, 31, 0, 0, 0);
  const std::string twoHundredFifty(250, 'm');
  // Works on a copy, so each row states only how it departs from the unchanged form and want
  // itself stays as it is.
  const auto changed = [&](auto change) {
    SystemSettings s = want;
    change(s);
    return s;
  };
  struct Row {
    std::string what, caller;
    Fields fields;
    int status;
    std::string body;
    std::optional<SystemSettings> stored;  // none: the settings stay as they were
  };
  for (const Row& row : std::vector<Row>{
           {"a visitor", "", settingsForm(), 403, "*", std::nullopt},
           {"a user who is no administrator", "mia", settingsForm(), 403, "*", std::nullopt},
           {"every field valid", "root", settingsForm(), 200, "", want},
           {"a message of 251 bytes", "root", settingsForm({{"globalMessage", twoHundredFifty + "m"}}), 400,
            " - GlobalMessage is too long", std::nullopt},
           {"251 bytes in fewer characters", "root",
            settingsForm({{"globalMessage", std::string(248, 'm') + "\u00e4m"}}), 400,
            " - GlobalMessage is too long", std::nullopt},
           {"two invalid fields", "root",
            settingsForm({{"globalMessage", twoHundredFifty + "!"}, {"isRegistrationAllowed", "yes"}}), 400,
            " - GlobalMessage is too long\n - RegistrationAllowed is not a boolean", std::nullopt},
           {"a missing flag", "root", settingsForm({{"isEmailVerification", "-"}}), 400,
            " - EmailVerification is not a boolean", std::nullopt},
           {"a date year first", "root", settingsForm({{"globalMessageExpirationDate", "2030-12-31"}}), 400,
            " - ExpirationDate is not a valid date", std::nullopt},
           {"a month of one digit", "root", settingsForm({{"globalMessageExpirationDate", "1/05/2030"}}), 400,
            " - ExpirationDate is not a valid date", std::nullopt},
           {"the thirtieth of February", "root", settingsForm({{"globalMessageExpirationDate", "02/30/2030"}}), 400,
            " - ExpirationDate is not a valid date", std::nullopt},
           {"a start that is no Unix time", "root", settingsForm({{"globalMessageTimeStamp", "soon"}}), 400,
            " - GlobalMessageTimeStamp is not a Unix time", std::nullopt},
           {"a message of exactly 250 bytes", "root", settingsForm({{"globalMessage", twoHundredFifty}}), 200, "",
            changed([&](SystemSettings& s) { s.GlobalMessage = twoHundredFifty; })},
           {"shown without a message", "root", settingsForm({{"globalMessage", ""}}), 200, "",
            changed([](SystemSettings& s) {
              s.GlobalMessage.clear();
              // The form still sends isDisplayMessage as true; without a text the flag is stored
              // as false all the same.
              s.IsDisplayGlobalMessage = false;
            })},
           {"no kind and no end", "root",
            settingsForm({{"globalMessageType", ""}, {"globalMessageExpirationDate", ""}}), 200, "",
            changed([](SystemSettings& s) {
              // An empty kind is stored as this default and not as an empty text.
              s.GlobalMessageType = "system-message-notification";
              // The flag follows the date and not the form, which sends true here. The end in Unix
              // time is a field of its own and stays as it was sent.
              s.IsGlobalMessageExpirationDate = false;
              s.GlobalMessageExpirationDate = Time();
            })},
       }) {
    SCOPED_TRACE(row.what);
    // Read anew for each row, since a valid row leaves its settings behind for the ones after it.
    const SystemSettings before = site.site().Stores().settings.GetSystemSettings();
    const Result r = site.form(row.caller, "PUT", "/settings", encoded(row.fields)).answer;
    EXPECT_EQ(r.status, row.status) << r.body;
    if (row.body != "*") {
      EXPECT_EQ(r.body, row.body);
    }
    SystemSettings stored = site.site().Stores().settings.GetSystemSettings();
    if (row.stored) {
      SystemSettings expected = *row.stored;
      // The form carries no id. Each valid save must end up under id 1, so a later save replaces
      // the settings and does not add a second row.
      expected.Id = 1;
      EXPECT_EQ(stored, expected);
    } else {
      EXPECT_EQ(stored, before);
    }
  }
}

// Two first saves at once, each on a thread of its own: both requests find
// no stored settings, and one row is left, holding one of the two messages,
// which is also the message the pages show.
TEST(SystemSettingsEdit, TwoFirstSavesAtOnceLeaveOneRow) {
  WritesSite site;
  auto& db = site.site().Database().Engine();
  const auto headers = site.headers("root", "application/x-www-form-urlencoded");
  const std::vector<std::string> messages = {"Saved by the one", "Saved by the other"};
  // A single round might happen to run the two saves one after the other, so the race is given ten
  // chances.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Without this only the first round would start with no stored settings; the later ones would
    // find the row left by the round before.
    db.Exec("DELETE FROM system_settings");
    // Sized in advance so that each thread writes to an element of its own and no lock is needed.
    std::vector<int> statuses(2);
    handlertest::writes::AtOnce(2, [&](int i) {
      // Start and end are left empty so that the message is active at once; the form's own start
      // in 2030 would keep it off the page read below.
      const Fields form = settingsForm(
          {{"globalMessage", messages[i]}, {"globalMessageTimeStamp", ""}, {"globalMessageExpirationDate", ""}});
      statuses[i] = site.site().Call("PUT", "/settings", headers, encoded(form)).status;
    });
    // Neither request may fail for having lost the race: both are answered as saved, though one
    // message is overwritten.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
    EXPECT_EQ(db.Query("SELECT COUNT(*) FROM system_settings").at(0).At(0).Int(), 1);
    const std::string stored = site.site().Stores().settings.GetSystemSettings().GlobalMessage;
    // Has to hold before going on, because the last check of the round picks the other message by
    // comparing with the stored one.
    ASSERT_THAT(messages, ::testing::Contains(stored));
    // Compares what the pages show with what the database holds, since two saves at once could
    // leave them with different messages.
    const std::string page = site.site().Serve("GET", "/explore/projects", site.session("mia")).answer.body;
    EXPECT_THAT(page, HasSubstr(stored));
    EXPECT_THAT(page, Not(HasSubstr(messages[stored == messages[0] ? 1 : 0])));
  }
}

// The frame shows the global message on every page while it is active, as
// the settings were saved last, without a restart.
TEST(SystemSettingsEdit, TheGlobalMessageShowsOnlyInItsTime) {
  WritesSite site;
  const int64_t now = Time::Now().Unix();
  // Cuts the time back to midnight UTC. For 1900000000 the remainder is 64000, which leaves
  // 1899936000.
  const Time today = Time::FromUnix(now - now % 86400);
  // Borrows the settings' own formatting, so the form receives the date in the notation that it
  // accepts.
  const auto date = [](Time t) {
    SystemSettings s;
    s.GlobalMessageExpirationDate = t;
    return s.GetExpirationDateForDatePicker();
  };
  struct Row {
    std::string what;
    Fields changes;
    bool shown;
  };
  // The last day counts in full: a date of today still shows the message, yesterday's no longer
  // does. All rows save to one site, so each also proves that the pages follow the latest save.
  for (const auto& [what, changes, shown] : std::vector<Row>{
           {"started, ends in a week", {{"globalMessageTimeStamp", std::to_string(now - 60)},
                                        {"globalMessageExpirationDate", date(today.Add(7 * 24 * platform::timeutil::kHour))}},
            true},
           {"starts in an hour", {{"globalMessageTimeStamp", std::to_string(now + 3600)},
                                  {"globalMessageExpirationDate", ""}},
            false},
           {"its last day is today", {{"globalMessageTimeStamp", ""}, {"globalMessageExpirationDate", date(today)}},
            true},
           {"its last day was yesterday", {{"globalMessageTimeStamp", ""},
                                           {"globalMessageExpirationDate", date(today.Add(-24 * platform::timeutil::kHour))}},
            false},
           {"switched off", {{"isDisplayMessage", "false"}, {"globalMessageExpirationDate", ""}}, false},
           {"cleared", {{"globalMessage", ""}, {"globalMessageExpirationDate", ""}}, false},
           {"without start or end", {{"globalMessageTimeStamp", ""}, {"globalMessageExpirationDate", ""}}, true},
       }) {
    SCOPED_TRACE(what);
    const Result saved = site.form("root", "PUT", "/settings", encoded(settingsForm(changes))).answer;
    ASSERT_EQ(saved.status, 200) << saved.body;
    // The empty name is a visitor, who must see the same as a signed-in user.
    for (const std::string user : {"", "mia"}) {
      const Result page = site.site().Serve("GET", "/explore/projects", site.session(user)).answer;
      EXPECT_EQ(page.status, 200);
      // Looks for the element and not for the text, so a hidden message must leave no empty frame
      // behind either.
      EXPECT_EQ(page.body.find("id=\"global-message\"") != std::string::npos, shown) << (user.empty() ? "a visitor" : user);
      if (shown) {
        // The message is written as Markdown, so "**Friday**" has to arrive as markup and not with
        // its asterisks.
        EXPECT_THAT(page.body, HasSubstr("<strong>Friday</strong>"));
      }
    }
  }
  // Relies on the last row above, which leaves the message shown. The stored kind "warning" is
  // what makes the class alert-warning.
  EXPECT_THAT(site.site().Serve("GET", "/about").answer.body, HasSubstr("alert-warning global-message"));
}

}  // namespace
}  // namespace vrn::web::handler::update
