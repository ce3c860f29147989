#pragma once
// UsersSQL: the accounts, each a users row that takes the id of the owners
// row of its name (users and groups share one name space), with a bcrypt
// hash of its password.

#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/mapper/engine.h"
#include "ports/users.h"

namespace vrn::store {

class UsersSQL : public ports::UserAdder,
                 public ports::RegisterServer,
                 public ports::UserLister,
                 public ports::UserValidator,
                 public ports::UserGetter,
                 public ports::UserRetriever {
 public:
  explicit UsersSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Saves the user by name: a new account, or the stored one overwritten in
  // every column. The password is hashed anew when one is given; an update
  // without a password keeps the stored hash, and a new account without one
  // is refused. A name that a group bears is refused by the database, an
  // e-mail address that another account holds is the AddressTaken failure.
  void Add(const domain::user::PasswordUser& u) const override;
  // Inserts a new account with its password, never writing over a stored
  // one: a name that a user or a group has is the NameTaken failure, an e-mail
  // address that an account holds the AddressTaken failure. The first account of the
  // site is stored as an administrator, whatever u says. With firstOnly
  // nothing is stored once the site has an account, and the answer is false.
  bool Register(const domain::user::PasswordUser& u, bool firstOnly) const override;
  // Whether any account is stored.
  bool HasUsers() const override;
  std::optional<domain::user::User> Get(const domain::id::ActorID& id) const override;
  std::optional<domain::user::User> GetByMail(const std::string& email) const;
  // By name in ascending byte order.
  std::vector<domain::user::User> List() const override;
  // The user whose name, else whose e-mail, is identifier, when password is
  // that user's; nullopt for an unknown user or a wrong password, at the
  // cost of one password check either way. A failure of the database or a
  // stored hash that cannot be checked is an error.
  std::optional<domain::user::User> Validate(const std::string& identifier, const std::string& password) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
