/*
 * Stores accounts as an owners row and a users row under the same ID, and checks passwords at
 * sign-in. Both writing methods hash the password first and then run their checks and writes in
 * one write transaction, so what a check found still holds when the rows go in. Add overwrites an
 * account of the same name, while Register only inserts.
 */
#include "store/users.h"

#include <fmt/format.h>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/owner_rows.h"
#include "store/password.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::user::User;

namespace {

// Overwrites the stored account; without a new hash the stored one stays.
void updateUser(mapper::Querier& q, userPasswordRow& row) {
  ownerRow owner{row.Id, row.Name};
  CheckSingleRowUpdate(q.UpdateByID(ownersTable(), owner, mapper::NonZeroColumns()));
  if (row.PasswordHash.empty()) {
    // Copying to the base row drops the hash, so writing all columns cannot replace the stored one
    // with an empty one.
    userRow plain = row;
    CheckSingleRowUpdate(q.UpdateByID(usersTable(), plain, mapper::AllColumns()));
  } else {
    CheckSingleRowUpdate(q.UpdateByID(userPasswordsTable(), row, mapper::AllColumns()));
  }
}

void requirePassword(const userPasswordRow& row) {
  if (row.PasswordHash.empty()) {
    throw Error(fmt::format("the new user {} has no password", platform::text::Quote(row.Name)));
  }
}

void insertUser(mapper::Querier& q, userPasswordRow& row) {
  requirePassword(row);
  ownerRow owner{0, row.Name};
  q.Insert(ownersTable(), owner);
  // The user takes over the ID given to its owner row, so the owner has to be inserted first.
  row.Id = owner.Id;
  q.Insert(userPasswordsTable(), row);
}

// An address belongs to one account; the empty text is no address.
void requireOwnAddress(mapper::Querier& q, const userRow& row) {
  if (row.Email.empty()) return;
  const auto holder = q.Get(usersTable(), {mapper::Eq("email", row.Email)});
  // The same name is let through, so that an account can be saved again with its address
  // unchanged.
  if (holder && holder->Name != row.Name) {
    throw Error(failure::Kind::AddressTaken,
                fmt::format("the e-mail address {} belongs to another account", platform::text::Quote(row.Email)),
                failure::Subject::User);
  }
}

bool anyUser(mapper::Querier& q) { return q.Get(usersTable()).has_value(); }

// The row of the account that an identifier opens: the user of that name,
// else the one of that e-mail address.
template <class Table>
auto accountRow(mapper::Engine& e, const Table& table, const std::string& identifier) {
  // One transaction for both lookups, so they see the same state of the table.
  return InReadTransaction(e, [&](mapper::Querier& q) {
    auto byName = q.Get(table, {mapper::Eq("name", identifier)});
    return byName ? byName : q.Get(table, {mapper::Eq("email", identifier)});
  });
}

// Hashing takes a while: it is done before the write lock is taken.
userPasswordRow rowWithHash(const domain::user::PasswordUser& u) {
  userPasswordRow row;
  static_cast<userRow&>(row) = rowFromUser(u);
  if (!u.Password.empty()) {
    const std::string hash = HashPassword(u.Password);
    row.PasswordHash.assign(hash.begin(), hash.end());
  }
  return row;
}

}  // namespace

void UsersSQL::Add(const domain::user::PasswordUser& u) const {
  userPasswordRow row = rowWithHash(u);
  InTransaction(*e_, [&](mapper::Querier& q) {
    requireOwnAddress(q, row);
    if (const auto stored = getUserRow(q, u.Name)) {
      row.Id = stored->Id;
      updateUser(q, row);
    } else {
      insertUser(q, row);
    }
  });
}

bool UsersSQL::Register(const domain::user::PasswordUser& u, bool firstOnly) const {
  userPasswordRow row = rowWithHash(u);
  // Done before the transaction, so a missing password is refused even where firstOnly would have
  // returned false.
  requirePassword(row);
  return InTransaction(*e_, [&](mapper::Querier& q) {
    // Asked under the write lock: two registrations at once cannot both find the table empty and
    // both become the first.
    const bool first = !anyUser(q);
    if (firstOnly && !first) return false;
    // The first account becomes an administrator whatever u says; later ones keep the flag they
    // came with.
    row.IsAdmin = row.IsAdmin || first;
    row.Id = claimOwnerName(q, row.Name);
    // If this throws, the rollback also undoes what was written for the name.
    requireOwnAddress(q, row);
    q.Insert(userPasswordsTable(), row);
    return true;
  });
}

bool UsersSQL::HasUsers() const { return anyUser(*e_); }

std::optional<User> UsersSQL::Get(const domain::id::ActorID& id) const {
  const auto row = getUserRow(*e_, id.Actor());
  if (!row) return std::nullopt;
  return userFromRow(*row);
}

std::optional<User> UsersSQL::GetByMail(const std::string& email) const {
  const auto row = e_->Get(usersTable(), {mapper::Eq("email", email)});
  if (!row) return std::nullopt;
  return userFromRow(*row);
}

std::vector<User> UsersSQL::List() const {
  return InReadTransaction(*e_, [](mapper::Querier& q) {
    std::vector<User> out;
    for (const auto& row : q.Find(usersTable(), {}, {mapper::Asc("name")})) out.push_back(userFromRow(row));
    return out;
  });
}

std::optional<User> UsersSQL::Validate(const std::string& identifier, const std::string& password) const {
  const auto row = accountRow(*e_, userPasswordsTable(), identifier);
  if (!row) {
    // An unknown identifier and a wrong password give the caller the same empty result.
    CheckPasswordOfNobody(password);
    return std::nullopt;
  }
  const std::string hash(row->PasswordHash.begin(), row->PasswordHash.end());
  if (!CheckPassword(password, hash)) return std::nullopt;
  return userFromRow(*row);
}

}  // namespace vrn::store
