/*
 * Turns two form posts into stored owners: a registration into a user account, and a group form
 * into a group. Registration settles who is asking and with what right, then checks the fields,
 * then takes a place from the count of the client's address, and writes last; a write that throws
 * gives the place back. Refusals travel as exceptions, so a handler that reaches its success
 * answer has stored its record. Requests to one registration handler share the counter it holds.
 * Group creation needs a signed-in user and counts nothing.
 */
#include "web/handler/creation/accounts.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "domain/visibility/visibility.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/creation/refusals.h"
#include "web/handler/entities.h"
#include "web/handler/registration.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
using domain::user::kMaxEmailBytes;
using domain::user::PasswordFault;
using domain::user::PasswordUser;
using platform::text::Quote;

namespace {

// Title of the registration error pages built here, whatever their status: 400 for a field, 409
// for a clash, 429 for a full count, 500 for a failed write.
constexpr std::string_view kRegistrationFailed = "Registration failed";

// A refusal of the registration on the modal error page; message is a
// constant text of ours.
[[noreturn]] void refuseRegistration(int status, std::string_view message, std::string_view log) {
  // The log text may quote what was sent or what the store reported, so it is kept apart from the
  // message the visitor reads.
  throw errors::ConstructStd(status, kRegistrationFailed, message, nullptr)
      .WithLog(log)
      .WithStackTrace(1)
      .Finish();
}

// A missing field reads as "", which is no truth value: it is refused with 400 and never taken for
// false.
bool readIsAdmin(const http::Request& r) {
  const auto isAdmin = platform::text::ParseBool(r.FormValue("inputIsAdmin").value_or(""));
  if (!isAdmin) {
    refuseRegistration(400,
                       "Your browser did not say whether the account is an administrator. Please reload the page "
                       "and try again.",
                       "The field inputIsAdmin is no truth value: " + Quote(r.FormValue("inputIsAdmin").value_or("")));
  }
  return *isAdmin;
}

void checkPassword(std::string_view password) {
  // There is no default case: None returns, and each fault ends in a call that does not return, so
  // no case runs into the next.
  switch (domain::user::CheckPassword(password)) {
    case PasswordFault::None:
      return;
    case PasswordFault::TooShort:
      refuseRegistration(400, "The password must have at least 8 characters.", "The password is too short.");
    case PasswordFault::TooLong:
      refuseRegistration(400, "The password must not be longer than 72 bytes.", "The password is too long.");
    case PasswordFault::HasNul:
      refuseRegistration(400, "The password must not contain a NUL character.", "The password holds a NUL byte.");
  }
}

// The account of the form, its fields checked.
PasswordUser newAccount(const http::Request& r, bool isAdmin) {
  PasswordUser u;
  // Fills the User part of the account. The password is not among New's arguments and is set
  // further down.
  static_cast<domain::user::User&>(u) =
      domain::user::New(r.FormValue("inputDisplayName").value_or(""), r.FormValue("inputUserName").value_or(""),
                        r.FormValue("inputEmail").value_or(""), isAdmin);
  // Reports a bad name by throwing. That happens before a place is counted and before the store is
  // reached, so such a name costs the visitor nothing.
  domain::user::ValidateName(u.Name);
  // The limit is in bytes: 64 letters of two bytes each fill the 128, and a 65th is refused.
  if (u.DisplayName.size() > domain::user::kMaxDisplayNameBytes) {
    refuseRegistration(400, "The display name can hold at most 128 bytes. Please choose a shorter one.",
                       "The display name holds " + std::to_string(u.DisplayName.size()) + " bytes.");
  }
  if (u.Email.empty()) refuseRegistration(400, "Please enter an e-mail address.", "The e-mail address is empty.");
  if (u.Email.size() > domain::user::kMaxEmailBytes) {
    refuseRegistration(400, "The e-mail address can hold at most 254 bytes.",
                       "The e-mail address holds " + std::to_string(u.Email.size()) + " bytes.");
  }
  // A secret never travels in the query, where logs and histories keep it.
  u.Password = r.PostFormValue("inputPassword").value_or("");
  checkPassword(u.Password);
  return u;
}

[[noreturn]] void refuseTooMany(int wait) {
  // Rounds up, so that nobody is told to return too early: 60 seconds give 1 minute, 61 give 2.
  // The caller passes no zero, so the result is at least 1. Retry-After carries the exact seconds.
  const int minutes = (wait + 59) / 60;
  throw errors::ConstructStd(429, kRegistrationFailed,
                             fmt::format("Too many accounts were registered from your network. Please try again in "
                                         "{} {}.",
                                         minutes, minutes == 1 ? "minute" : "minutes"),
                             nullptr)
      .WithHeader("Retry-After", std::to_string(wait))
      .Finish();
}

// Returns normally only when the account was stored. Name and address are not looked up
// beforehand: a clash comes out of the insert itself, which also settles registrations sent at the
// same moment.
void registerAccount(const RegisterServer& server, const PasswordUser& u, bool firstOnly, const http::Request& r) {
  bool stored = false;
  try {
    // With firstOnly the store decides again whether the site is still empty, since the handler's
    // look at it may be out of date by now.
    stored = server.Register(u, firstOnly);
  } catch (const std::exception& e) {
    // Registration answers its own form, whose texts say which field clashed.
    const failure::Kind kind = failure::KindOf(e);
    if (kind == failure::Kind::NameTaken) {
      refuseRegistration(409, "We were unable to register you. Your chosen username is already assigned.", e.what());
    }
    if (kind == failure::Kind::AddressTaken) {
      refuseRegistration(409, "We were unable to register you. Your chosen email address is already in use.", e.what());
    }
    // Other kinds keep their own answer; the apology below is for internal failures.
    if (kind != failure::Kind::Internal) throw;
    throw errors::ConstructStd(500, kRegistrationFailed,
                               "We were unable to register you. This is our fault. We don't know how this happened "
                               "and are terribly sorry :|",
                               nullptr)
        .WithLog("Failed to add user to the persistence.")
        .WithStackTrace(1)
        .WithCause(e)
        .Finish();
  }
  // Another account came first while the site had none.
  if (!stored) throw UnauthorizedAccess(r);
}

}  // namespace

SelfRegistrations::SelfRegistrations(platform::allowance::Clock now)
    : allowance_(kMaxPerWindow, kWindow, std::move(now)) {}

int SelfRegistrations::Take(std::string_view remoteAddr, std::string_view name) {
  // The port does not matter to the count, so a client gains nothing from a new connection. The
  // name goes along as a second key, by which GiveBack finds the registration again.
  return allowance_.Take(keyer_.Of("address", platform::allowance::CountedAddress(remoteAddr)),
                         keyer_.Of("name", name));
}

void SelfRegistrations::GiveBack(std::string_view remoteAddr, std::string_view name) {
  // Builds its keys as Take does, so it must get the same address and name as the call it undoes.
  allowance_.Forget(keyer_.Of("address", platform::allowance::CountedAddress(remoteAddr)), keyer_.Of("name", name));
}

http::Handler NewRegisterHandler(std::shared_ptr<const RegisterServer> server,
                                 std::shared_ptr<SelfRegistrations> selfRegistrations) {
  // The handler keeps the counter alive between requests. A second handler made with the default
  // argument would count on its own.
  return [server = std::move(server), selfRegistrations = std::move(selfRegistrations)](http::Answer& w,
                                                                                        http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    const Registration registration = RegistrationFor(e.User.get(), *server);
    if (registration == Registration::Refused) throw UnauthorizedAccess(r);
    const bool byAdmin = e.User && e.User->IsAdmin;
    const bool isAdmin = readIsAdmin(r);
    // The first account of a site passes here with false as well; it becomes the administrator
    // through Register's firstOnly.
    if (isAdmin && !byAdmin) throw UnauthorizedAccess(r);
    const PasswordUser u = newAccount(r, isAdmin);
    if (!byAdmin) {
      // Taken before the write, so that parallel requests cannot exceed the limit together. A
      // refusal here leaves nothing to give back and therefore stands outside the try.
      if (const int wait = selfRegistrations->Take(r.RemoteAddr(), u.Name)) refuseTooMany(wait);
    }
    try {
      registerAccount(*server, u, registration == Registration::FirstAccount, r);
    } catch (...) {
      // Covers each way registerAccount can fail: a clash, a store failure, and a first account
      // that came too late.
      if (!byAdmin) selfRegistrations->GiveBack(r.RemoteAddr(), u.Name);
      throw;
    }
    // The name as stored, not encoded: the name rules keep control
    // characters out of it, and bytes beyond ASCII travel as they are.
    w.Header().Set("newAccount", u.Name);
    w.WriteHeader(201);
  };
}

http::Handler GroupPost(GroupCreationStores stores) {
  return [ga = std::move(stores.Groups), groupChecker = std::move(stores.Names)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.User) throw UnauthorizedAccess(r);
    const auto vis = domain::visibility::StringToVis(r.FormValue("inputGroupVisibility").value_or(""));
    // A missing or misspelt visibility ends here; below, vis is read without a further check.
    if (!vis) throw InvalidVisibility();
    const domain::group::Group g = domain::group::NewGroup(r.FormValue("inputGroupName").value_or(""),
                                                           r.FormValue("inputGroupDesc").value_or(""), *vis, {});
    // This looks the name up ahead of the write, so two requests may both pass it. The insert then
    // refuses the later one with 409.
    g.ID().Validate(*groupChecker);
    RefuseLongText(r, "The group description", g.Description, kGroupDescription);
    errors::Try([&] { ga->Create(g); },
                [&](std::exception_ptr cause) {
                  return errors::ConstructStd(500, "Group couldn't be created.",
                                              "We are sorry but we were unable to create the group as you "
                                              "requested.If you believe this is a bug please contact us via our" +
                                                  errors::IssueTrackerLink() + ". ",
                                              &r)
                      .WithLog("Unable to add group.")
                      .WithCause(cause)
                      .WithRequestDump(r);
                });
    // Unlike "newAccount", this value is encoded: "QA team" is sent as "QA%20team".
    httputil::SetHeaderValue(w, "newName", g.Name);
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::creation
