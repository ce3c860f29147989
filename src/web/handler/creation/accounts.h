#pragma once
// The creation of the two kinds of owner: user accounts (POST /register)
// and groups (POST /groups/save). Both only ever insert: a name that a user
// or a group has, also one taken between the checks and the write, is
// refused (a group's taken meanwhile with the 409 of NameTakenMeanwhile),
// and nothing stored is written over.

#include <memory>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/user/user.h"
#include "platform/http/handler.h"
#include "ports/groups.h"
#include "ports/users.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::creation {

// The accounts and groups as registration and group creation reach them
// (ports/users.h, ports/groups.h).
using ports::GroupCreator;
using ports::RegisterServer;

// POST /register with the fields "inputDisplayName", "inputUserName",
// "inputEmail", "inputPassword" (from the body only) and "inputIsAdmin" (a
// truth value, always sent). Display name, user name and address are
// trimmed; the user name must follow the user name rules, the address must
// not be empty and the password must be one bcrypt reads whole, of 8 bytes
// at least. Who may register: RegistrationFor; only an administrator
// registers administrators. Success is 201 with an empty body and the
// header "newAccount" holding the stored name as it is, not URL-encoded (a
// name holds no control character; its UTF-8 bytes travel unchanged); a
// taken name or address is 409.
platform::http::Handler NewRegisterHandler(std::shared_ptr<const RegisterServer> server);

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
