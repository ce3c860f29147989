/*
 * Runs UsersSQL, GroupSQL and OwnersSQL against one test database, to pin down how they share
 * names, ids and addresses. The fixture builds the three stores on the same engine, so a name
 * written through one can be looked up through the others, and raw SQL on that engine checks rows
 * the stores do not show. Writes go through Add, Register or Create; their effect is read back
 * with Get, List, HasUsers or a login through Validate. Refused writes are mostly checked twice,
 * for the kind of failure and for leaving nothing behind, often by counting the owners rows.
 */
#include "store/users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "failure/failure.h"
#include "store/errors.h"
#include "store/groups.h"
#include "store/owners.h"
#include "store/password.h"
#include "store/test_database.h"

namespace vrn::store {
namespace {

namespace mapper = platform::mapper;
using domain::id::ActorID;
using domain::user::PasswordUser;

PasswordUser account(const std::string& name, const std::string& password) {
  PasswordUser u;
  u.Name = name;
  u.DisplayName = "The " + name;
  u.Email = name + "@example.org";
  u.RegistrationDate = platform::timeutil::Time::NowRoundedToSecond();
  u.Biography = "bio of " + name;
  u.IsShownPublic = true;
  u.Password = password;
  return u;
}

domain::group::Group group(const std::string& name, const std::string& description) {
  return domain::group::NewGroup(name, description, domain::visibility::Internal, {});
}

// googletest builds a new fixture for each test. db_ has to stay declared before the stores: they
// are built from its engine, and members are destroyed in reverse order, so the engine outlives
// them.
class UsersTest : public testing::Test {
 protected:
  // The table name is pasted into the statement as it stands, so pass literals only. The alias n
  // is the name Int reads the count by.
  int64_t count(const std::string& table) { return e().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n"); }
  // Gives the name of the account that was opened, or "-" for a refusal. Exceptions pass through,
  // so a failing check is never mistaken for a wrong password.
  std::string who(const std::string& identifier, const std::string& password) {
    const auto u = users.Validate(identifier, password);
    return u ? u->Name : "-";
  }
  mapper::Engine& e() { return db_.Engine(); }

  TestDatabase db_;
  UsersSQL users{db_.Engine()};
  GroupSQL groups{db_.Engine()};
  OwnersSQL owners{db_.Engine()};
};

TEST_F(UsersTest, UsersAndGroupsShareOneNameSpaceAndOneIdSource) {
  users.Add(account("alice", "secret"));
  groups.Add(group("team", "the team"));

  // Add overwrites an account or group of its own kind, so only a name held by the other kind is
  // refused here.
  EXPECT_THROW(groups.Add(group("alice", "")), CombinedError);
  EXPECT_THROW(users.Add(account("team", "secret")), CombinedError);
  // Still the two rows of alice and team: the refused writes added no owners row.
  EXPECT_EQ(count("owners"), 2);

  // The joins compare id and name together. A users or groups row with an id of its own would find
  // no partner, and the WHERE would drop its owners row from the result.
  const auto ids = e().Query(
      "SELECT o.name AS name FROM owners o LEFT JOIN users u ON u.id = o.id AND u.name = o.name "
      "LEFT JOIN groups g ON g.id = o.id AND g.name = o.name WHERE u.id IS NOT NULL OR g.id IS NOT NULL");
  EXPECT_EQ(ids.size(), 2u);  // each row took the id of its owners row

  EXPECT_TRUE(owners.Exists(ActorID("alice")));
  EXPECT_TRUE(owners.Exists(ActorID("team")));
  EXPECT_FALSE(owners.Exists(ActorID("bob")));
  // Names are shared but lookups are not: each store finds only its own kind, even though the
  // owners row exists.
  EXPECT_FALSE(users.Get(ActorID("team")));
  EXPECT_FALSE(groups.Get(ActorID("alice")));
  ASSERT_TRUE(groups.Get(ActorID("team")));
  EXPECT_EQ(groups.Get(ActorID("team"))->Description, "the team");
}

TEST_F(UsersTest, ValidateByNameOrMail) {
  users.Add(account("alice", "secret"));
  users.Add(account("bob", "hunter2"));
  struct Case {
    std::string identifier, password, want;
  };
  for (const auto& [identifier, password, want] : std::vector<Case>{
           {"alice", "secret", "alice"},
           {"alice@example.org", "secret", "alice"},
           {"alice", "Secret", "-"},
           {"alice", "", "-"},
           {"alice", "hunter2", "-"},  // bob's password does not open alice's account
           {"carol", "secret", "-"},
           {"carol@example.org", "secret", "-"},
           {"", "secret", "-"},
       }) {
    SCOPED_TRACE(identifier + " / " + password);
    EXPECT_EQ(who(identifier, password), want);
  }
  // The cast makes the stored hash readable as text. "$2a$10$" marks bcrypt at cost 10, and the
  // full length is 7 characters of prefix, 22 of salt and 31 of digest, 60 in all.
  const auto hash = e().Query("SELECT CAST(password_hash AS TEXT) AS h FROM users WHERE name = 'alice'")[0].Text("h");
  EXPECT_EQ(hash.substr(0, 7), "$2a$10$");
  EXPECT_EQ(hash.size(), 60u);
  const auto alice = users.Validate("alice", "secret");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->Email, "alice@example.org");
  EXPECT_EQ(alice->Biography, "bio of alice");
}

// An identifier is a name first: a name that is another account's address
// reaches the account of that name.
TEST_F(UsersTest, AnIdentifierIsANameBeforeAnAddress) {
  users.Add(account("alice", "secret"));
  users.Add(account("bob@example.org", "hunter2"));
  users.Add(account("bob", "swordfish"));
  struct Case {
    std::string identifier, password, want;
  };
  for (const auto& [identifier, password, want] : std::vector<Case>{
           {"alice@example.org", "secret", "alice"},
           {"bob@example.org", "hunter2", "bob@example.org"},
           {"bob@example.org", "swordfish", "-"},  // bob's address names the account of that name
           {"bob", "swordfish", "bob"},
           {"Alice", "secret", "-"},
       }) {
    SCOPED_TRACE(identifier + " / " + password);
    EXPECT_EQ(who(identifier, password), want);
  }
}

// Neither the answer nor the work done tells whether an account exists.
TEST_F(UsersTest, ValidateDoesTheSameForUnknownUsersAndOverlongPasswords) {
  users.Add(account("alice", "secret"));
  // 72 bytes is the longest password bcrypt reads whole, so dave's is just within the limit and
  // the 73-byte attempt below differs only in the byte bcrypt would ignore.
  users.Add(account("dave", std::string(72, 'a')));
  const std::string overlong(600, 'p');
  struct Case {
    std::string identifier, password;
  };
  // The last password is built with an explicit length of 8. From the literal alone the string
  // would end at the NUL byte and be "secret", alice's real password.
  for (const auto& [identifier, password] : std::vector<Case>{
           {"alice", "wrong"},
           {"carol", "wrong"},
           {"alice", overlong},
           {"carol", overlong},
           {"dave", std::string(73, 'a')},  // bcrypt alone would read the first 72 bytes and match
           {"alice", std::string("secret\0x", 8)},
       }) {
    SCOPED_TRACE(identifier + " / " + std::to_string(password.size()));
    // Only the difference counts, so hashing done before this case does not disturb the result.
    const auto before = HashingGate().Passed();
    EXPECT_EQ(who(identifier, password), "-");
    EXPECT_EQ(HashingGate().Passed() - before, 1u);  // one bcrypt run each
  }
}

TEST_F(UsersTest, ValidateReportsFailuresInsteadOfAWrongPassword) {
  users.Add(account("alice", "secret"));
  // Two bytes cannot be a bcrypt hash. Validate must throw here, since nullopt would tell the user
  // that the password was wrong.
  e().Exec("UPDATE users SET password_hash = ? WHERE name = 'alice'", {mapper::Blob{'x', 'y'}});
  EXPECT_THROW(users.Validate("alice", "secret"), Error);

  // Makes the query itself fail. This has to be the last step, because the users table is gone for
  // the rest of the test.
  e().Exec("ALTER TABLE users RENAME TO users_elsewhere");
  EXPECT_ANY_THROW(users.Validate("alice", "secret"));
}

TEST_F(UsersTest, SavingAnExistingUserOverwritesEveryColumn) {
  users.Add(account("alice", "secret"));
  // The empty password makes the later Add an update that keeps the stored hash. The emptied
  // fields, by contrast, must be stored as empty and not be taken for "not given".
  PasswordUser changed = account("alice", "");
  changed.Email = "new@example.org";
  changed.Biography = "";
  changed.IsShownPublic = false;
  changed.DisplayName = "";
  users.Add(changed);

  const auto stored = users.Get(ActorID("alice"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Email, "new@example.org");
  EXPECT_EQ(stored->Biography, "");
  EXPECT_EQ(stored->DisplayName, "");
  EXPECT_FALSE(stored->IsShownPublic);
  ASSERT_TRUE(users.GetByMail("new@example.org"));
  EXPECT_FALSE(users.GetByMail("alice@example.org"));
  // No password given: the stored one still opens the account.
  EXPECT_EQ(who("alice", "secret"), "alice");
  // An empty password means "keep" only when saving; at login it is simply a wrong one.
  EXPECT_EQ(who("alice", ""), "-");

  changed.Password = "another";
  users.Add(changed);
  EXPECT_EQ(who("alice", "another"), "alice");
  EXPECT_EQ(who("alice", "secret"), "-");
  // Three saves of one name share a single owners row.
  EXPECT_EQ(count("owners"), 1);
}

TEST_F(UsersTest, RefusesPasswordsThatCannotBeCheckedWhole) {
  const std::string max(72, 'p');
  users.Add(account("alice", max));
  EXPECT_EQ(who("alice", max), "alice");
  // bcrypt would read only the first 72 bytes, or stop at a NUL byte.
  EXPECT_EQ(who("alice", max + "q"), "-");

  struct Case {
    std::string name, password;
  };
  // The third password needs its length of 5, or it would be cut to "ab" at the NUL byte and be
  // accepted.
  for (const auto& [name, password] : std::vector<Case>{
           {"bob", ""},
           {"bob", max + "q"},
           {"bob", std::string("ab\0cd", 5)},
       }) {
    SCOPED_TRACE(password.size());
    EXPECT_THROW(users.Add(account(name, password)), std::runtime_error);
  }
  // A refused password on an update must leave the old hash in place, which the next login shows.
  EXPECT_THROW(users.Add(account("alice", max + "q")), Error);
  EXPECT_EQ(who("alice", max), "alice");
  EXPECT_FALSE(users.Get(ActorID("bob")));
  // Only alice's row: the refused attempts did not reserve the name bob.
  EXPECT_EQ(count("owners"), 1);
}

TEST_F(UsersTest, ListsByNameInByteOrder) {
  EXPECT_TRUE(users.List().empty());
  EXPECT_TRUE(groups.List().empty());
  for (const char* name : {"bob", "Zed", "alice"}) users.Add(account(name, "pw"));
  for (const char* name : {"team", "Admins"}) groups.Add(group(name, ""));
  std::vector<std::string> names;
  for (const auto& u : users.List()) names.push_back(u.Name);
  // Byte order puts upper case first: 'Z' is 0x5A and 'a' is 0x61, so Zed precedes alice. A
  // collation that ignores case would put it last.
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "alice", "bob"}));
  names.clear();
  for (const auto& g : groups.List()) names.push_back(g.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Admins", "team"}));
}

// Unlike a user, a saved group keeps its stored description and creation date when the new ones
// are empty or unset, while the visibility is overwritten.
TEST_F(UsersTest, SavingAnExistingGroupKeepsWhatIsNotGiven) {
  groups.Add(group("team", "the team"));
  domain::group::Group changed = group("team", "");
  changed.Visibility = domain::visibility::Private;
  changed.CreationDate = {};
  // Read before the save, so that the creation date can be compared with the one stored earlier.
  const auto before = groups.Get(ActorID("team"));
  groups.Add(changed);

  const auto stored = groups.Get(ActorID("team"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Description, "the team");
  EXPECT_EQ(stored->Visibility, domain::visibility::Private);
  EXPECT_EQ(stored->CreationDate, before->CreationDate);
  EXPECT_TRUE(stored->Members.empty());
  EXPECT_EQ(count("owners"), 1);
}

// The kind of refusal of a write: "" none, "name", "email" or "other".
template <class Write>
std::string refusalOf(Write&& write) {
  // Sorts a failure by its kind and not by its text, so reworded messages do not matter. Anything
  // thrown without one of the two kinds, such as a refused password, becomes "other".
  try {
    write();
    return "";
  } catch (const std::exception& e) {
    if ((failure::KindOf(e) == failure::Kind::NameTaken)) return "name";
    if ((failure::KindOf(e) == failure::Kind::AddressTaken)) return "email";
    return "other";
  }
}

TEST_F(UsersTest, RegistrationOnlyInsertsAndTheFirstAccountIsAnAdministrator) {
  ASSERT_FALSE(users.HasUsers());
  EXPECT_TRUE(users.Register(account("alice", "first one"), false));
  EXPECT_TRUE(users.HasUsers());
  groups.Add(group("team", "the team"));

  struct Case {
    PasswordUser u;
    std::string refusal;
  };
  // Each refused row breaks one rule only: this one has a free address, so the name alone can be
  // the cause, and the next has a free name with alice's address.
  PasswordUser aliceAgain = account("alice", "another one");
  aliceAgain.Email = "new@example.org";
  PasswordUser aliceAddress = account("bob", "another one");
  aliceAddress.Email = "alice@example.org";
  PasswordUser otherCase = account("carol", "another one");
  otherCase.Email = "ALICE@example.org";  // addresses compare exactly
  for (const auto& [u, refusal] : std::vector<Case>{
           {aliceAgain, "name"}, {account("team", "another one"), "name"}, {aliceAddress, "email"},
           {account("dave", ""), "other"}, {otherCase, ""}}) {
    SCOPED_TRACE(u.Name + " " + u.Email);
    EXPECT_EQ(refusalOf([&] { users.Register(u, false); }), refusal);
  }

  const auto alice = users.Get(ActorID("alice"));
  ASSERT_TRUE(alice);
  // account() does not set IsAdmin, so the flag comes from Register.
  EXPECT_TRUE(alice->IsAdmin);
  EXPECT_EQ(alice->Email, "alice@example.org");
  EXPECT_EQ(who("alice", "first one"), "alice");
  EXPECT_EQ(who("alice", "another one"), "-");
  const auto carol = users.Get(ActorID("carol"));
  ASSERT_TRUE(carol);
  EXPECT_FALSE(carol->IsAdmin);
  EXPECT_FALSE(users.Get(ActorID("bob")));
  EXPECT_EQ(count("users"), 2);
  // alice, team and carol. The refused registrations left neither an account nor a name behind.
  EXPECT_EQ(count("owners"), 3);

  // Only the first account may be asked for alone.
  EXPECT_FALSE(users.Register(account("erin", "another one"), true));
  EXPECT_FALSE(users.Get(ActorID("erin")));
}

TEST_F(UsersTest, FirstOnlyRegistrationOnAnEmptySite) {
  EXPECT_TRUE(users.Register(account("root", "first one"), true));
  EXPECT_TRUE(users.Get(ActorID("root"))->IsAdmin);
}

TEST_F(UsersTest, ParallelRegistrationsOfOneNameLeaveOneAccount) {
  // Takes the place of the first account, so the threads compete only for the name alice and the
  // final count is root plus one winner.
  users.Add(account("root", "first one"));
  constexpr int kRequests = 6;
  // A starting gate: each thread counts itself in and spins until all six have arrived, so the
  // registrations overlap as far as possible.
  std::atomic<int> ready = 0;
  std::vector<std::string> refusals(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes only its own
    // element of refusals, which already has its full size, so no lock is needed.
    threads.emplace_back([&, i] {
      PasswordUser u = account("alice", "password " + std::to_string(i));
      // Different addresses leave the name as the only possible clash.
      u.Email = "alice" + std::to_string(i) + "@example.org";
      ++ready;
      while (ready < kRequests) std::this_thread::yield();
      refusals[i] = refusalOf([&] { users.Register(u, false); });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(refusals.begin(), refusals.end(), ""), 1);
  EXPECT_EQ(std::count(refusals.begin(), refusals.end(), "name"), kRequests - 1);
  EXPECT_EQ(count("users"), 2);
  const std::string stored = users.Get(ActorID("alice"))->Email;
  const int winner = stored[5] - '0';
  EXPECT_EQ(refusals[winner], "");
  EXPECT_EQ(who("alice", "password " + std::to_string(winner)), "alice");
}

TEST_F(UsersTest, SavingKeepsEachAddressWithOneAccount) {
  users.Add(account("alice", "secret"));
  users.Add(account("bob", "hunter2"));

  // An update without a password, so the address is the only reason left to refuse it.
  PasswordUser bob = account("bob", "");
  bob.Email = "alice@example.org";
  EXPECT_EQ(refusalOf([&] { users.Add(bob); }), "email");
  EXPECT_EQ(users.Get(ActorID("bob"))->Email, "bob@example.org");

  PasswordUser newcomer = account("carol", "secret");
  newcomer.Email = "bob@example.org";
  EXPECT_EQ(refusalOf([&] { users.Add(newcomer); }), "email");
  // The clash on the address also keeps the new account itself from being stored.
  EXPECT_FALSE(users.Get(ActorID("carol")));

  PasswordUser same = account("alice", "");  // her own address again
  same.Biography = "changed";
  EXPECT_EQ(refusalOf([&] { users.Add(same); }), "");
  EXPECT_EQ(users.Get(ActorID("alice"))->Biography, "changed");
  for (const char* name : {"dave", "erin"}) {  // no address is no one's address
    PasswordUser u = account(name, "secret");
    u.Email.clear();
    EXPECT_EQ(refusalOf([&] { users.Add(u); }), "") << name;
  }
}

TEST_F(UsersTest, GroupCreationOnlyInserts) {
  users.Add(account("alice", "secret"));
  groups.Create(group("team", "the team"));
  // Add would have overwritten the description here; Create refuses the name, whether a group or a
  // user holds it.
  EXPECT_EQ(refusalOf([&] { groups.Create(group("team", "another")); }), "name");
  EXPECT_EQ(refusalOf([&] { groups.Create(group("alice", "")); }), "name");
  EXPECT_EQ(groups.Get(ActorID("team"))->Description, "the team");
  EXPECT_FALSE(groups.Get(ActorID("alice")));
  EXPECT_EQ(count("owners"), 2);
}

}  // namespace
}  // namespace vrn::store
