/*
 * Settles who may register by the caller, then the process-wide settings, then the stored
 * accounts, each asked only when the one before left it open.
 */
#include "web/handler/registration.h"

#include "domain/contextdomain/contextdomain.h"

namespace vrn::web::handler {

Registration RegistrationFor(const domain::user::User* caller, const AccountCounter& accounts) {
  if (caller != nullptr) return caller->IsAdmin ? Registration::Open : Registration::Refused;
  // An open site answers Open even without any account; FirstAccount comes up only while
  // self-registration is closed.
  if (domain::contextdomain::GetGlobalSystemSettings()->IsRegistrationAllowed) return Registration::Open;
  return accounts.HasUsers() ? Registration::Refused : Registration::FirstAccount;
}

}  // namespace vrn::web::handler
