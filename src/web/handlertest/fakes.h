#pragma once
// Fake stores for handler tests: in memory, each able to fail on demand the
// way a store fails (by throwing).

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "web/handler/usersession/usersession.h"
#include "web/sessions/sessions.h"

namespace vrn::web::handlertest {

// Accounts by name with their passwords, as the user store keeps them.
class FakeUsers : public handler::usersession::Auth, public sessions::userDAO {
 public:
  // The user's e-mail address opens the account as well as the name.
  void Add(const domain::user::User& u, const std::string& password) { users_[u.Name] = {u, password}; }

  std::optional<domain::user::User> Get(const domain::id::ActorID& id) const override {
    if (failGet) throw std::runtime_error("database is locked");
    const auto it = users_.find(id.Actor());
    if (it == users_.end()) return std::nullopt;
    return it->second.user;
  }
  std::optional<domain::user::User> Validate(const std::string& identifier,
                                             const std::string& password) const override {
    if (failValidate) throw std::runtime_error("hash cannot be checked");
    for (const auto& [name, account] : users_) {
      if ((identifier == name || identifier == account.user.Email) && password == account.password) {
        return account.user;
      }
    }
    return std::nullopt;
  }

  bool failGet = false;
  bool failValidate = false;

 private:
  struct Account {
    domain::user::User user;
    std::string password;
  };
  std::map<std::string, Account> users_;
};

}  // namespace vrn::web::handlertest
