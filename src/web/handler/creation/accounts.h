#pragma once
// The creation of the two kinds of owner: user accounts (POST /register)
// and groups (POST /groups/save). Both only ever insert: a name that a user
// or a group has, also one taken between the checks and the write, is
// refused (a group's taken meanwhile with the 409 of NameTakenMeanwhile),
// and nothing stored is written over.

#include <chrono>
#include <memory>
#include <string_view>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/allowance/allowance.h"
#include "platform/http/handler.h"
#include "ports/groups.h"
#include "ports/users.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::creation {

// The accounts and groups as registration and group creation reach them
// (ports/users.h, ports/groups.h).
using ports::GroupCreator;
using ports::RegisterServer;

// The accounts that visitors register themselves, counted per client
// address: at most kMaxPerWindow within kWindow. An IPv4 address counts
// whole and an IPv6 address by its /64, so all clients behind one address
// or network share one count, and one of them can take it all; no count is
// shared between addresses. Accounts that an administrator registers are
// not counted. A registration is counted when it is let through and given
// back when no account comes of it, so what is counted is what was stored,
// also of registrations sent at once.
class SelfRegistrations {
 public:
  static constexpr int kMaxPerWindow = 5;
  static constexpr std::chrono::seconds kWindow = std::chrono::hours(1);

  explicit SelfRegistrations(platform::allowance::Clock now = std::chrono::steady_clock::now);

  // 0 when a registration of the name from the peer (remoteAddr,
  // "ip:port") is let through, and counted; else the whole seconds to wait.
  int Take(std::string_view remoteAddr, std::string_view name);
  // A registration let through that stored no account.
  void GiveBack(std::string_view remoteAddr, std::string_view name);

 private:
  platform::allowance::Keyer keyer_;
  platform::allowance::Allowance allowance_;
};

// POST /register with the fields "inputDisplayName", "inputUserName",
// "inputEmail", "inputPassword" (from the body only) and "inputIsAdmin" (a
// truth value, always sent). Display name, user name and address are
// trimmed; the user name must follow the user name rules (which bound its
// length), display name and address must not be longer than
// domain::user::kMaxDisplayNameBytes and kMaxEmailBytes, the address must
// not be empty and the password must be one bcrypt reads whole, of 8 bytes
// at least. Who may register:
// RegistrationFor; only an administrator registers administrators; a
// visitor's address past its count of SelfRegistrations gets 429 with
// Retry-After and a message that says when to try again. Success is 201
// with an empty body and the header "newAccount" holding the stored name
// as it is, not URL-encoded (a name holds no control character; its UTF-8
// bytes travel unchanged); a taken name or address is 409.
platform::http::Handler NewRegisterHandler(
    std::shared_ptr<const RegisterServer> server,
    std::shared_ptr<SelfRegistrations> selfRegistrations = std::make_shared<SelfRegistrations>());

// POST /groups/save by a signed-in user with "inputGroupName",
// "inputGroupDesc" and "inputGroupVisibility" ("public", "internal" or
// "private"). Name and description are trimmed, the name checked as a new
// owner name. Success is 200 with an empty body and the header "newName"
// holding the stored name, URL-encoded.
struct GroupCreationStores {
  std::shared_ptr<const GroupCreator> Groups;
  std::shared_ptr<const domain::id::ActorExistenceChecker> Names;  // checks the new name among users and groups
};
platform::http::Handler GroupPost(GroupCreationStores stores);

}  // namespace vrn::web::handler::creation
