// Registration and group creation through the real route table over a real
// database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/system/system.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/text/text.h"
#include "web/handler/creation/accounts.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::creation {
namespace {

using domain::id::ActorID;
using platform::http::Result;
using handlertest::writes::WritesSite;
using Names = std::vector<std::string>;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds a form body such as "a=1&b=2". Values are encoded but keys are appended as they are, so a
// key must not need escaping.
std::string encoded(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + slugs::URLEncode(v);
  return body;
}

// The registration form's fields.
Fields account(const std::string& name, const std::string& email = "new@example.org",
               const std::string& password = "long enough", const std::string& isAdmin = "false") {
  // The order matters: the registration table reads the name back as field 1 and the password as
  // field 3. The display name has blanks around it so that each success also shows the trimming.
  return {{"inputDisplayName", " New Person "}, {"inputUserName", name}, {"inputEmail", email},
          {"inputPassword", password}, {"inputIsAdmin", isAdmin}};
}

// Works on its own copy. A field left out is a different case from one sent empty, and a name that
// matches no field changes nothing.
Fields without(Fields fields, const std::string& name) {
  std::erase_if(fields, [&](const auto& f) { return f.first == name; });
  return fields;
}

// The error page's message, or its title when it has none.
std::string messageOf(const Result& r) {
  const auto page = handlertest::ReadErrorPage(r.body);
  // A body that is no error page is returned whole, so a failed comparison shows what came
  // instead.
  if (!page) return r.body;
  return page->message.empty() ? page->title : page->message;
}

// Stores fresh settings, so the others are at their defaults whatever an earlier call set.
void setRegistration(handlertest::Site& site, bool open) {
  domain::system::SystemSettings s;
  s.IsRegistrationAllowed = open;
  site.Stores().settings.InsertSystemSettings(s);
}

// Gives the names in the order of the store's List. The table below compares them with a list
// sorted by bytes, so the two orders have to agree.
Names accounts(handlertest::Site& site) {
  Names names;
  for (const auto& u : site.Stores().users.List()) names.push_back(u.Name);
  return names;
}

// All rows run against one site, and accounts stored by earlier rows stay. A new row therefore
// needs a name and an address of its own, unless the clash is what it tests. Visitors succeed in
// four rows, below the five an address may register in an hour; further successes of visitors
// could meet 429 instead of the status they expect.
TEST(Registration, WhoMayRegisterWhatAndWhichAccountsExistAfterwards) {
  WritesSite site;
  // Users and groups share one set of names: this group lets a row show that a user cannot take a
  // group's name.
  site.site().AddGroup(domain::group::NewGroup("Staff", "", domain::visibility::Public, {}));
  const Names before = accounts(site.site());
  struct Row {
    std::string what;
    bool open;
    // The user signed in for the request; empty stands for a visitor.
    std::string caller;
    Fields fields;
    int status;
    std::string message;  // of the error page, or the header "newAccount" of a success
    bool admin = false;   // the stored account's flag
  };
  const std::string assigned = "We were unable to register you. Your chosen username is already assigned.";
  const std::string inUse = "We were unable to register you. Your chosen email address is already in use.";
  const std::string refused = "Unauthorized Access. You do not have the correct access rights.";
  // Limits are tried at their edges: a name of 64 bytes is stored and one of 65 refused, a
  // password of 7 bytes is too short and one of 73 too long, and 243 letters plus the 12 bytes of
  // "@example.org" make an address of 255, one past the limit.
  const std::vector<Row> rows = {
      {"a valid account", true, "", account("newbie"), 201, "newbie"},
      {"blanks around and within the name", true, "", account(" new user ", "nu@example.org"), 201, "new user"},
      {"letters beyond ASCII and a percent sign", true, "", account("Jürgen 100%", "jm@example.org"), 201,
       "Jürgen 100%"},
      {"a taken name", true, "", account("olivia", "o2@example.org"), 409, assigned},
      {"a taken name with blanks", true, "", account(" olivia ", "o2@example.org"), 409, assigned},
      {"a group's name", true, "", account("Staff", "s2@example.org"), 409, assigned},
      {"a reserved word", true, "", account("explore", "e2@example.org"), 400,
       "The given name is reserved. Please choose another name."},
      {"a slash", true, "", account("a/b", "ab@example.org"), 400,
       "The given name contains the forbidden character '/'. Please remove or replace this character"},
      {"a carriage return", true, "", account("bad\rname", "cr@example.org"), 400,
       "The given name contains a control character. Please remove this character."},
      {"no name", true, "", account("  ", "nn@example.org"), 400, "The name should contain at least one character."},
      {"an empty password", true, "", account("pw1", "pw1@example.org", ""), 400,
       "The password must have at least 8 characters."},
      {"a short password", true, "", account("pw2", "pw2@example.org", "1234567"), 400,
       "The password must have at least 8 characters."},
      {"a password bcrypt would cut", true, "", account("pw3", "pw3@example.org", std::string(73, 'x')), 400,
       "The password must not be longer than 72 bytes."},
      {"a taken address", true, "", account("mail1", "mia@example.org"), 409, inUse},
      {"a taken address with blanks", true, "", account("mail2", " mia@example.org "), 409, inUse},
      {"no address", true, "", account("mail3", " "), 400, "Please enter an e-mail address."},
      {"a name as long as one may be", true, "", account(std::string(64, 'n'), "longest@example.org"), 201,
       std::string(64, 'n')},
      {"a name one byte longer", true, "", account(std::string(65, 'n'), "longer@example.org"), 400,
       "A user name can hold at most 64 bytes (a letter beyond ASCII takes two to four). Please choose a shorter "
       "name."},
      {"an address one byte longer than one may be", true, "",
       account("mail4", std::string(243, 'm') + "@example.org"), 400,
       "The e-mail address can hold at most 254 bytes."},
      {"no admin flag", true, "", without(account("flag1", "f1@example.org"), "inputIsAdmin"), 400,
       "Your browser did not say whether the account is an administrator. Please reload the page and try again."},
      {"an admin flag that is no truth value", true, "", account("flag2", "f2@example.org", "long enough", "yes"),
       400,
       "Your browser did not say whether the account is an administrator. Please reload the page and try again."},
      {"a visitor asking for an administrator", true, "", account("boss", "boss@example.org", "long enough", "true"),
       403, refused},
      {"a signed-in user while open", true, "mia", account("mias", "mias@example.org"), 403, refused},
      {"an administrator while open", true, "root", account("byroot", "byroot@example.org"), 201, "byroot"},
      {"a visitor while closed", false, "", account("late", "late@example.org"), 403, refused},
      {"a signed-in user while closed", false, "mia", account("late", "late@example.org"), 403, refused},
      {"an administrator while closed", false, "root", account("staffer", "staffer@example.org"), 201, "staffer"},
      {"an administrator account", false, "root", account("admin2", "admin2@example.org", "long enough", "true"),
       201, "admin2", true},
  };
  // Grows by one name for each 201 and is compared after each row, so a refused row that stored
  // something fails at once.
  Names want = before;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set anew for each row, so no row depends on what the one before left open or closed.
    setRegistration(site.site(), row.open);
    const Result r = site.form(row.caller, "POST", "/register", encoded(row.fields)).answer;
    EXPECT_EQ(r.status, row.status) << r.body;
    if (row.status == 201) {
      EXPECT_EQ(r.headers.Get("newAccount"), row.message);
      EXPECT_EQ(r.body, "");
      // The store holds the name trimmed, while the row holds it as typed: " new user " is looked
      // up as "new user".
      const std::string name = platform::text::Trim(row.fields[1].second);
      want.push_back(name);
      const auto stored = site.site().Stores().users.Get(ActorID(name));
      // Ends the whole test when the account is missing, since the lines below read through the
      // pointer.
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->DisplayName, "New Person");
      EXPECT_EQ(stored->IsAdmin, row.admin);
      // The form has no field for these two flags; they are the defaults of a new account.
      EXPECT_TRUE(stored->IsShownPublic);
      EXPECT_FALSE(stored->IsEmailPublic);
      // Logs in with the password of the row, which shows that the stored one belongs to this
      // form.
      EXPECT_TRUE(site.site().Stores().users.Validate(name, row.fields[3].second));
    } else {
      EXPECT_EQ(messageOf(r), row.message);
      EXPECT_FALSE(r.headers.Has("newAccount"));
    }
    // Sorted again each time, as the new name was appended at the end.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(accounts(site.site()), want);
  }
  // The accounts that registrations clashed with are as they were.
  const auto olivia = site.site().Stores().users.Get(ActorID("olivia"));
  // The clashing rows sent another address for this name, so a write over the account would show
  // here.
  EXPECT_EQ(olivia->Email, "olivia@example.org");
  EXPECT_TRUE(site.site().Stores().users.Validate("olivia", handlertest::writes::kPassword));
  EXPECT_EQ(site.site().Stores().users.Get(ActorID("mia"))->Email, "mia@example.org");
}

// A password that travels in the query would land in logs and histories.
TEST(Registration, ThePasswordIsReadFromTheBodyOnly) {
  WritesSite site;
  setRegistration(site.site(), true);
  // The query holds a password that would be long enough. The handler reads the body, finds none
  // there and refuses the empty text as too short.
  const Result r =
      site.form("", "POST", "/register?inputPassword=long%20enough", encoded(without(account("quiet"), "inputPassword")))
          .answer;
  EXPECT_EQ(r.status, 400);
  EXPECT_FALSE(site.site().Stores().users.Get(ActorID("quiet")));
}

TEST(Registration, ParallelRegistrationsOfOneNameLeaveOneAccount) {
  WritesSite site;
  setRegistration(site.site(), true);
  // Four requests stay below the five an address may register in an hour, so the losers get 409
  // and not 429.
  constexpr int kRequests = 4;
  std::vector<int> statuses(kRequests);
  handlertest::writes::AtOnce(kRequests, [&](int i) {
    // The name is the same for all, but address and password carry the index: the clash can only
    // be about the name, and the stored account tells whose request won.
    const Fields f = account("racer", "racer" + std::to_string(i) + "@example.org", "password " + std::to_string(i));
    // Each call writes its own element of a vector that does not grow, so no lock is needed.
    statuses[i] = site.site().Call("POST", "/register", handlertest::Form(), encoded(f)).status;
  });
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kRequests - 1);
  const auto racer = site.site().Stores().users.Get(ActorID("racer"));
  ASSERT_TRUE(racer);
  // The index of the 201. Without one it would be 4, which no request used, and the comparison of
  // the address would fail.
  const int winner = static_cast<int>(std::find(statuses.begin(), statuses.end(), 201) - statuses.begin());
  EXPECT_EQ(racer->Email, "racer" + std::to_string(winner) + "@example.org");
  // Address and password must come from the same request, so the account is no mixture of two.
  EXPECT_TRUE(site.site().Stores().users.Validate("racer", "password " + std::to_string(winner)));
}

// An address registers a handful of accounts an hour: then 429 with
// Retry-After and a message that says when to try again, while other
// addresses go on. An IPv6 network counts as one address; registrations
// that stored nothing count nothing; administrators are not counted.
TEST(Registration, VisitorsRegisterAHandfulOfAccountsAnHourPerAddress) {
  WritesSite site;
  setRegistration(site.site(), true);
  int n = 0;
  // Without a name each call invents a new one, so the count of the address is the only thing that
  // can refuse it.
  const auto registerFrom = [&](const std::string& address, const std::string& name = "") {
    const std::string user = name.empty() ? "person" + std::to_string(++n) : name;
    return site.site()
        .Serve("POST", "/register", handlertest::Form(), encoded(account(user, user + "@example.org")), address)
        .answer;
  };
  // These two clashes come first on purpose: if they were counted, three of the five places would
  // be left and the loop below would fail at its fourth registration.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(registerFrom("10.3.0.1:4000", "olivia").status, 409) << i;  // taken
  for (int i = 0; i < SelfRegistrations::kMaxPerWindow; ++i) {
    // The port changes with each call and must not open a new count.
    ASSERT_EQ(registerFrom("10.3.0.1:" + std::to_string(4000 + i)).status, 201) << i;
  }
  const Names before = accounts(site.site());
  const Result refused = registerFrom("10.3.0.1:5000");
  EXPECT_EQ(refused.status, 429);
  // A missing header reads as 0, which fails the comparison below instead of throwing in stoi.
  const int wait = std::stoi(refused.headers.Get("Retry-After").value_or("0"));
  // The site runs on the real clock. The first registration was moments ago, so nearly the whole
  // hour is left, and the bound allows for a slow run.
  EXPECT_GT(wait, 3500);
  EXPECT_LE(wait, 3600);
  EXPECT_EQ(handlertest::PageTitle(refused), "Registration failed");
  // The text says 60 minutes while more than 3540 seconds remain: 3541 rounds up to 60, 3540 gives
  // 59. The registrations above must therefore take less than a minute.
  EXPECT_EQ(messageOf(refused),
            "Too many accounts were registered from your network. Please try again in 60 minutes.");
  EXPECT_EQ(accounts(site.site()), before);

  EXPECT_EQ(registerFrom("10.3.0.2:4000").status, 201);
  // Five different hosts of one IPv6 network register once each and together use up its count.
  for (int i = 0; i < SelfRegistrations::kMaxPerWindow; ++i) {
    ASSERT_EQ(registerFrom("[2001:db8:5:6::" + std::to_string(i + 1) + "]:4000").status, 201) << i;
  }
  // Same first four groups, other host part: the same /64, so this is its sixth registration.
  EXPECT_EQ(registerFrom("[2001:db8:5:6:ffff::1]:4000").status, 429);
  // The fourth group differs, which makes it another /64 with a count of its own.
  EXPECT_EQ(registerFrom("[2001:db8:5:7::1]:4000").status, 201);

  // Closed again, so that the accounts below are let in by the administrator's right alone.
  setRegistration(site.site(), false);
  // One more than a visitor's address may register.
  for (int i = 0; i < SelfRegistrations::kMaxPerWindow + 1; ++i) {
    const Result byRoot = site.form("root", "POST", "/register",
                                    encoded(account("staff" + std::to_string(i), "staff" + std::to_string(i) + "@x.org")))
                              .answer;
    ASSERT_EQ(byRoot.status, 201) << i;
  }
}

TEST(Registration, TheCountOfAnAddressEndsWithItsHour) {
  std::chrono::steady_clock::time_point now{};
  // The clock reads the variable by reference, so the test moves time by adding to it. The
  // variable is declared first and outlives the counter.
  SelfRegistrations counted([&] { return now; });
  for (int i = 0; i < SelfRegistrations::kMaxPerWindow; ++i) {
    ASSERT_EQ(counted.Take("10.3.0.1:4000", "person" + std::to_string(i)), 0) << i;
    // Places are taken at minutes 0, 10, 20, 30 and 40, and the loop leaves the clock at minute
    // 50.
    now += std::chrono::minutes(10);
  }
  EXPECT_EQ(counted.Take("10.3.0.1:4001", "late"), 600);  // the first was 50 minutes ago
  // Frees the place taken at minute 20. The call names the address with another port than the next
  // lines do, yet it is the same count.
  counted.GiveBack("10.3.0.1:4000", "person2");
  EXPECT_EQ(counted.Take("10.3.0.1:4001", "late"), 0);
  // Full again with minutes 0, 10, 30, 40 and 50. The oldest is still the one of minute 0, so the
  // wait is the same 600 seconds.
  EXPECT_EQ(counted.Take("10.3.0.1:4001", "later"), 600);
  now += std::chrono::minutes(10);
  // At minute 60 the first place is free, exactly when the wait told above is over. The others
  // still count: the window moves along and does not start afresh.
  EXPECT_EQ(counted.Take("10.3.0.1:4001", "later"), 0);
}

// A new site has no administrator who could open the registration: its
// first account is the administrator, and only that one comes in so.
TEST(Registration, TheFirstAccountOfASiteIsItsAdministrator) {
  // A plain site without the users of WritesSite, and its registration is not opened by the test.
  handlertest::Site site;
  const Result first = site.Serve("POST", "/register", handlertest::Form(), encoded(account("founder"))).answer;
  EXPECT_EQ(first.status, 201) << first.body;
  const auto founder = site.Stores().users.Get(ActorID("founder"));
  ASSERT_TRUE(founder);
  // The form said "false": the flag comes from being the first account, not from the request.
  EXPECT_TRUE(founder->IsAdmin);
  // Has a name and an address of its own, so nothing but the missing right can refuse it.
  const Result second =
      site.Serve("POST", "/register", handlertest::Form(), encoded(account("second", "second@example.org"))).answer;
  EXPECT_EQ(second.status, 403);
  EXPECT_EQ(accounts(site), Names{"founder"});
}

// Like the registration table, the rows share one site, so what each of them stored or left alone
// is checked once at the end.
TEST(GroupCreation, NamesAndVisibilitiesAreCheckedBeforeTheGroupIsStored) {
  WritesSite site;
  site.site().AddGroup(domain::group::NewGroup("Staff", "the staff", domain::visibility::Internal, {}));
  struct Row {
    std::string what, caller, name, visibility;
    int status;
    std::string message;  // of the error page, or the header "newName" of a success
  };
  // The answer of the check ahead of the write, with status 400. A name lost in a race gets 409
  // instead, as the parallel test below shows.
  const std::string taken = "The given name already exists.";
  // Each refused row breaks one rule and is otherwise in order, so the message names the rule that
  // was tested. The visitor, for instance, sends a valid name and visibility.
  for (const Row& row : std::vector<Row>{
           {"a valid group", "mia", "Testers", "public", 200, "Testers"},
           {"blanks around and within the name", "mia", "  QA team  ", "private", 200, "QA%20team"},
           {"a visitor", "", "Visitors", "public", 403,
            "Unauthorized Access. You do not have the correct access rights."},
           {"two letters", "mia", "ab", "public", 400, "The name should contain at least four characters."},
           {"a slash", "mia", "a/bcd", "public", 400,
            "The given name contains the forbidden character '/'. Please remove or replace this character"},
           {"a backslash before a hash", "mia", "a#b\\c", "public", 400,
            "The given name contains the forbidden character '\\'. Please remove or replace this character"},
           {"a user's name", "mia", "olivia", "public", 400, taken},
           {"a group's name", "mia", "Staff", "public", 400, taken},
           {"a reserved word", "mia", "explore", "public", 400,
            "The given name is reserved. Please choose another name."},
           {"a visibility in other letter case", "mia", "Others", "Public", 400,
            "The visibility has to be either public, internal or private"},
           {"no visibility", "mia", "Others", "", 400, "The visibility has to be either public, internal or private"},
       }) {
    SCOPED_TRACE(row.what);
    // The blanks around the description are there to be trimmed; the stored group is checked for
    // that below.
    const Fields f = {{"inputGroupName", row.name}, {"inputGroupDesc", " Finds faults "},
                      {"inputGroupVisibility", row.visibility}};
    const Result r = site.form(row.caller, "POST", "/groups/save", encoded(f)).answer;
    EXPECT_EQ(r.status, row.status) << r.body;
    if (row.status == 200) {
      EXPECT_EQ(r.headers.Get("newName"), row.message);
      EXPECT_EQ(r.body, "");
    } else {
      EXPECT_EQ(messageOf(r), row.message);
    }
  }
  Names groups;
  for (const auto& g : site.site().Stores().groups.List()) groups.push_back(g.Name);
  // The two successes and the group added at the start, with nothing left behind by the refused
  // rows. The order is the one List gives.
  EXPECT_EQ(groups, (Names{"QA team", "Staff", "Testers"}));
  const auto qa = site.site().Stores().groups.Get(ActorID("QA team"));
  EXPECT_EQ(qa->Description, "Finds faults");
  EXPECT_EQ(qa->Visibility, domain::visibility::Private);
  // A refused row sent another description under this name, so the old text shows that nothing was
  // written over.
  EXPECT_EQ(site.site().Stores().groups.Get(ActorID("Staff"))->Description, "the staff");
}

// Parallel creations of one name, all past their checks before any
// writes: one group is stored, every other request is the 409 of a name
// taken meanwhile.
TEST(GroupCreation, ParallelCreationsOfOneNameLeaveOneGroup) {
  WritesSite site;
  constexpr int kRequests = 4;
  std::vector<int> statuses(kRequests);
  // One session is made before the threads start, and all requests send its cookie.
  const auto cookie = site.session("mia");
  // Holds each request just before its write until all four have arrived. Without it a slow
  // request could find the name already stored during its check and get 400, and the count of 409
  // below would be off.
  handlertest::writes::Meeting meeting(kRequests);
  site.site().BeforeNameWrites([&] { meeting.Arrive(); });
  handlertest::writes::AtOnce(kRequests, [&](int i) {
    // The index travels as the description, which later tells whose group was stored.
    const Fields f = {{"inputGroupName", "Racers"}, {"inputGroupDesc", std::to_string(i)},
                      {"inputGroupVisibility", "public"}};
    statuses[i] = site.site().Call("POST", "/groups/save", handlertest::Form(cookie.Get("Cookie").value_or("")),
                                   encoded(f))
                      .status;
  });
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kRequests - 1);
  const int winner = static_cast<int>(std::find(statuses.begin(), statuses.end(), 200) - statuses.begin());
  // The description must be that of the request answered with 200, so a loser neither replaced nor
  // changed the group.
  EXPECT_EQ(site.site().Stores().groups.Get(ActorID("Racers"))->Description, std::to_string(winner));
}

}  // namespace
}  // namespace vrn::web::handler::creation
