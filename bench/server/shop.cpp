/*
 * Fills the database of a vrn that is not running yet, writing to it straight from the benchmark's
 * own process. The schema has to be in place before an account is added, and both functions find
 * the same file beside the base path.
 */
#include "shop.h"

#include <fmt/format.h>

#include <chrono>
#include <iostream>

#include "../fixture/protocols.h"
#include "domain/user/user.h"
#include "platform/mapper/engine.h"
#include "store/database.h"
#include "store/users.h"

namespace vrn::bench {

void PreparePublicShop(const std::filesystem::path& base) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path data = base.parent_path() / "data";
  store::InitializeDatabase(data, base);
  FillProtocolProject(data / "vrn.db");
  // Without a WHERE clause this makes every project in the database public.
  store::engine().Exec("UPDATE projects SET visibility = 1");
  // A connection of this process beside vrn's would keep the log beside
  // the database when vrn stops.
  store::CloseDatabase();
  std::cout << fmt::format("data set of {} cases and {} case protocols written in {:.1f} s", kCases,
                           kCases * kProtocolsPerCase,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
            << std::endl;
}

void AddAccount(const std::filesystem::path& base, const std::string& name, const std::string& password) {
  domain::user::PasswordUser user;
  // Only the User part is assigned here, through the base reference; Password is set separately.
  static_cast<domain::user::User&>(user) = domain::user::New(name, name, name + "@example.org", false);
  user.Password = password;
  platform::mapper::Engine e(base.parent_path() / "data" / "vrn.db");
  store::UsersSQL(e).Add(user);
}

}  // namespace vrn::bench
