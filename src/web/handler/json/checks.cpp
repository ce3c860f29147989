/*
 * Decides whether a JSON request may go on: the entities come from its context, the target must be
 * loaded, then the permission is judged, and a write's content type is looked at last. Each failed
 * check throws, so a handler that gets entities back may rely on its target. The remaining
 * functions send JSON text and build one preset error.
 */
#include "web/handler/json/checks.h"

#include "web/handler/shared_refusals.h"

namespace vrn::web::handler::json {

namespace {

bool loaded(const ContextEntities& e, Target target) {
  switch (target) {
    case Target::Project:
      return e.Project != nullptr;
    case Target::Case:
      return e.Case != nullptr;
    case Target::Sequence:
      return e.Sequence != nullptr;
  }
  return false;
}

domain::project::Permissions permissionsOf(const ContextEntities& e) {
  // A loaded case or sequence does not prove a loaded project, hence the null test before the
  // dereference.
  if (e.Project == nullptr) return {};
  return e.Project->GetPermissions(e.User.get());
}

ContextEntities withTarget(const platform::http::Request& r, Target target) {
  ContextEntities e = GetContextEntities(r);
  if (!loaded(e, target)) throw e.Err();
  return e;
}

}  // namespace

ContextEntities startRead(const platform::http::Request& r, Target target) {
  ContextEntities e = withTarget(r, target);
  if (!permissionsOf(e).DisplayProject) throw UnauthorizedAccess(r);
  return e;
}

ContextEntities startWrite(const platform::http::Request& r, Target target, Permission needed) {
  ContextEntities e = withTarget(r, target);
  // The null test comes first, so a visitor is refused without a permission lookup.
  if (e.User == nullptr || !(permissionsOf(e).*needed)) throw UnauthorizedAccess(r);
  RequireJSONBody(r);
  return e;
}

void sendJSON(platform::http::Answer& w, std::string_view text) {
  w.Header().Set("Content-Type", "application/json; charset=utf-8");
  w.Write(text);
}

errors::HandlerError MarshallerError(std::source_location caller) {
  return errors::ConstructStd(400, "Invalid test case ids", "The sequence information cannot be calculated", nullptr)
      .WithLog("The client send an invalid string of case ids.")
      .WithStackTrace(2, caller)
      .Finish();
}

}  // namespace vrn::web::handler::json
