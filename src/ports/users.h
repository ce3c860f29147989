#pragma once
// What the web may ask of the user store (store::UsersSQL meets every
// interface here). A getter answers nullopt for a name no user has.

#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/user/user.h"

namespace vrn::ports {

class UserAdder {
 public:
  virtual ~UserAdder() = default;
  // Inserts the account or saves it over the stored one of its name; an
  // address that another account holds is a failure of the kind
  // AddressTaken.
  virtual void Add(const domain::user::PasswordUser& u) const = 0;
};

class AccountCounter {
 public:
  virtual ~AccountCounter() = default;
  // Whether any account is stored.
  virtual bool HasUsers() const = 0;
};

// The accounts as the registration reaches them.
class RegisterServer : public AccountCounter {
 public:
  // Inserts the account with its password: a name that a user or a group
  // has is a failure of the kind NameTaken, an address that an account
  // holds AddressTaken. The first account of a site is made an
  // administrator. With firstOnly nothing is stored when the site has an
  // account already, and the answer is false.
  virtual bool Register(const domain::user::PasswordUser& u, bool firstOnly) const = 0;
};

class UserLister {
 public:
  virtual ~UserLister() = default;
  virtual std::vector<domain::user::User> List() const = 0;
};

class UserValidator {
 public:
  virtual ~UserValidator() = default;
  // The user whose name, else whose e-mail address, is the identifier, when
  // the password is right; nullopt for an unknown user or a wrong password.
  // Throws when the check itself fails.
  virtual std::optional<domain::user::User> Validate(const std::string& identifier,
                                                     const std::string& password) const = 0;
};

// One user by name, for the profile pages.
class UserGetter {
 public:
  virtual ~UserGetter() = default;
  virtual std::optional<domain::user::User> Get(const domain::id::ActorID& id) const = 0;
};

// One user by name, for the request filters and the sessions.
class UserRetriever {
 public:
  virtual ~UserRetriever() = default;
  virtual std::optional<domain::user::User> Get(const domain::id::ActorID& id) const = 0;
};

}  // namespace vrn::ports
