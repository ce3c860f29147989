#pragma once
// The rows of owners, users and groups, and the look-ups that every store
// uses to turn an actor's name into its row id and back. Users and groups
// share one name space and one id source: the owners row of a name is
// written first, and the users or groups row takes its id.
//
// Every function runs on the caller's querier (a store's transaction or the
// engine itself). Keys match exactly: the empty name finds only a row whose
// name is empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/user/user.h"
#include "platform/mapper/querier.h"
#include "platform/timeutil/time.h"

namespace vrn::store {

struct ownerRow {
  int64_t Id = 0;
  std::string Name;
};

// A users row without its password hash, which reads into it never touch.
struct userRow {
  int64_t Id = 0;  // the owners row id of the same name
  std::string Name;
  std::string DisplayName;
  std::string Email;
  platform::timeutil::Time RegistrationDate;
  bool IsAdmin = false;
  std::string Biography;
  bool IsShownPublic = false;
  bool IsEmailPublic = false;
};

// A users row with its bcrypt hash, for saving and for checking passwords.
struct userPasswordRow : userRow {
  platform::mapper::Blob PasswordHash;
};

struct groupRow {
  int64_t Id = 0;  // the owners row id of the same name
  std::string Name;
  std::string Description;
  int Visibility = 0;
  platform::timeutil::Time CreationDate;
};

const platform::mapper::Table<ownerRow>& ownersTable();
const platform::mapper::Table<userRow>& usersTable();
const platform::mapper::Table<userPasswordRow>& userPasswordsTable();
const platform::mapper::Table<groupRow>& groupsTable();

domain::user::User userFromRow(const userRow& row);
// The row of a user, with id 0.
userRow rowFromUser(const domain::user::User& u);
domain::group::Group groupFromRow(const groupRow& row);

// The owners row id of a user's or group's name; nullopt when no row has it.
std::optional<int64_t> getOwnerRowID(platform::mapper::Querier& q, const std::string& name);
// Inserts the owners row of a new user or group and gives its id; a name
// that a user or a group has already is the NameTaken failure.
int64_t claimOwnerName(platform::mapper::Querier& q, const std::string& name);
// The same, with a missing name the Error "no owner with name %#v".
int64_t lookupOwnerRowID(platform::mapper::Querier& q, const std::string& name);
// The name of an owners row; a missing row is the Error "no owner with the id %#v".
std::string getOwnerRowByID(platform::mapper::Querier& q, int64_t id);
// Every owners row, by name in ascending byte order.
std::vector<ownerRow> listOwnerRows(platform::mapper::Querier& q);

std::optional<userRow> getUserRow(platform::mapper::Querier& q, const std::string& name);
std::optional<domain::user::User> getUserByID(platform::mapper::Querier& q, int64_t id);
// The users row id of a user's name; a name without a users row (a group's
// name too) is the Error "no user with name %#v", never the id 0.
int64_t lookupUserRowIDForUser(platform::mapper::Querier& q, const std::string& name);

std::optional<groupRow> getGroupRow(platform::mapper::Querier& q, const std::string& name);

}  // namespace vrn::store
