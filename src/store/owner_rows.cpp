/*
 * Maps the owners, users and groups tables and converts their rows to domain objects. Users and
 * groups share one space of names, kept in owners: claimOwnerName reserves a name there, and the
 * other functions look names or ids up. Some look-ups return an empty optional when nothing
 * matches and others throw, so a caller chooses by whether absence is an ordinary answer. The
 * password hash is reached only through a table description of its own.
 */
#include "store/owner_rows.h"

#include <fmt/format.h>

#include <algorithm>

#include "domain/visibility/visibility.h"
#include "platform/text/text.h"
#include "store/errors.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::user::User;

namespace {

// The columns that users rows with and without the hash have in common; the
// column types are named because Row may be a record derived from userRow.
template <class Row>
mapper::Table<Row> userColumns() {
  mapper::Table<Row> t("Users");
  // The template keyword is needed because the type of t depends on Row; without it the < would be
  // read as a comparison.
  t.template Column<int64_t>("Id", &Row::Id, mapper::kAutoID)
      .template Column<std::string>("Name", &Row::Name)
      .template Column<std::string>("DisplayName", &Row::DisplayName)
      .template Column<std::string>("Email", &Row::Email)
      .template Column<platform::timeutil::Time>("RegistrationDate", &Row::RegistrationDate)
      .template Column<bool>("IsAdmin", &Row::IsAdmin)
      .template Column<std::string>("Biography", &Row::Biography)
      .template Column<bool>("IsShownPublic", &Row::IsShownPublic)
      .template Column<bool>("IsEmailPublic", &Row::IsEmailPublic);
  return t;
}

}  // namespace

const mapper::Table<ownerRow>& ownersTable() {
  static const auto t =
      mapper::Table<ownerRow>("Owners").Column("Id", &ownerRow::Id, mapper::kAutoID).Column("Name", &ownerRow::Name);
  return t;
}

// Has no hash column, so code that reads users through it doesn't get the hash.
const mapper::Table<userRow>& usersTable() {
  static const auto t = userColumns<userRow>();
  return t;
}

// Describes the same Users table with the hash added. The inner t is completed before it
// initialises the static one, which stays const from then on.
const mapper::Table<userPasswordRow>& userPasswordsTable() {
  static const auto t = [] {
    auto t = userColumns<userPasswordRow>();
    t.Column("PasswordHash", &userPasswordRow::PasswordHash);
    return t;
  }();
  return t;
}

const mapper::Table<groupRow>& groupsTable() {
  static const auto t = mapper::Table<groupRow>("Groups")
                            .Column("Id", &groupRow::Id, mapper::kAutoID)
                            .Column("Name", &groupRow::Name)
                            .Column("Description", &groupRow::Description)
                            .Column("Visibility", &groupRow::Visibility)
                            .Column("CreationDate", &groupRow::CreationDate);
  return t;
}

namespace {

// A users row and a User have these fields under the same names.
template <class From, class To>
To withUserFields(const From& from) {
  // The row's Id is not copied, as it isn't among the shared fields: a row made by rowFromUser
  // keeps the default Id until the caller sets it. A new user field has to be added here and in
  // userColumns, or it is lost on the way.
  To to;
  to.Name = from.Name;
  to.DisplayName = from.DisplayName;
  to.Email = from.Email;
  to.RegistrationDate = from.RegistrationDate;
  to.IsAdmin = from.IsAdmin;
  to.Biography = from.Biography;
  to.IsShownPublic = from.IsShownPublic;
  to.IsEmailPublic = from.IsEmailPublic;
  return to;
}

}  // namespace

User userFromRow(const userRow& row) { return withUserFields<userRow, User>(row); }

userRow rowFromUser(const User& u) { return withUserFields<User, userRow>(u); }

domain::group::Group groupFromRow(const groupRow& row) {
  domain::group::Group g;
  g.Name = row.Name;
  g.Description = row.Description;
  // The column holds the enumerator's number, so renumbering Visibility would change the meaning
  // of stored groups.
  g.Visibility = static_cast<domain::visibility::Visibility>(row.Visibility);
  g.CreationDate = row.CreationDate;
  return g;
}

std::optional<int64_t> getOwnerRowID(mapper::Querier& q, const std::string& name) {
  const auto row = q.Get(ownersTable(), {mapper::Eq("name", name)});
  if (!row) return std::nullopt;
  return row->Id;
}

// Reserves a name for a user or a group alike, so a group can't take a user's name. The look-up
// comes first so that a taken name gives a NameTaken failure that callers can recognise.
int64_t claimOwnerName(mapper::Querier& q, const std::string& name) {
  if (getOwnerRowID(q, name)) {
    throw Error(failure::Kind::NameTaken,
                fmt::format("a user or group with name {} exists already", platform::text::Quote(name)),
                failure::Subject::User);
  }
  ownerRow owner{0, name};
  // Insert writes the new id into owner, which is why it is a named variable and starts with id 0.
  q.Insert(ownersTable(), owner);
  return owner.Id;
}

// For callers that can't go on without the owner: it turns the empty result of getOwnerRowID into
// a NotFound failure.
int64_t lookupOwnerRowID(mapper::Querier& q, const std::string& name) {
  const auto id = getOwnerRowID(q, name);
  if (!id)
    throw Error(failure::Kind::NotFound, fmt::format("no owner with name {}", platform::text::Quote(name)),
                failure::Subject::User);
  return *id;
}

// Returns the name only, not the row. An unknown id throws an Error without the NotFound kind that
// the look-up by name gives.
std::string getOwnerRowByID(mapper::Querier& q, int64_t id) {
  const auto row = q.Get(ownersTable(), {mapper::Eq("id", id)});
  if (!row) throw Error(fmt::format("no owner with the id {}", id));
  return row->Name;
}

std::vector<ownerRow> listOwnerRows(mapper::Querier& q) { return q.Find(ownersTable(), {}, {mapper::Asc("name")}); }

std::optional<userRow> getUserRow(mapper::Querier& q, const std::string& name) {
  return q.Get(usersTable(), {mapper::Eq("name", name)});
}

// Expects an id of the users table, and leaves it to the caller to deal with an unknown one.
std::optional<User> getUserByID(mapper::Querier& q, int64_t id) {
  const auto row = q.Get(usersTable(), {mapper::Eq("id", id)});
  if (!row) return std::nullopt;
  return userFromRow(*row);
}

// Searches users alone, so a group's name fails here even though the owners table has it.
int64_t lookupUserRowIDForUser(mapper::Querier& q, const std::string& name) {
  const auto row = getUserRow(q, name);
  if (!row)
    throw Error(failure::Kind::NotFound, fmt::format("no user with name {}", platform::text::Quote(name)),
                failure::Subject::User);
  return row->Id;
}

// Likewise for groups: a name that belongs to a user gives an empty result.
std::optional<groupRow> getGroupRow(mapper::Querier& q, const std::string& name) {
  return q.Get(groupsTable(), {mapper::Eq("name", name)});
}

}  // namespace vrn::store
