#pragma once
// Who may register an account, for the registration form and the
// registration itself alike.

#include "domain/user/user.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler {

enum class Registration {
  Refused,
  Open,          // an account of any kind for an administrator, an ordinary one for a visitor
  FirstAccount,  // a site without accounts: its first account, which becomes the administrator
};

// An administrator may always register accounts, also while self-registration
// is closed; a visitor while it is open (the process-wide settings say so),
// and on a site without any account; a signed-in user who is no
// administrator never. accounts is asked only for a visitor while
// self-registration is closed.
Registration RegistrationFor(const domain::user::User* caller, const AccountCounter& accounts);

}  // namespace vrn::web::handler
