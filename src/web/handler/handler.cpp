/*
 * Carries a page handler from request to answer: the start functions load the request's entities
 * and check the permission, and the Print variants differ only in the template they choose before
 * meeting in one private print. Refusals leave as exceptions, so a handler that gets its Page or
 * entities back has passed the check.
 */
#include "web/handler/handler.h"

#include "web/handler/print.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler {

Page::Page(const platform::http::Request& r) : Entities(GetContextEntities(r)), Context(context::New()) {
  Context.WithUserInformation(r);
}

domain::project::Project& Page::Project() const {
  if (!Entities.Project) throw Entities.Err();
  return *Entities.Project;
}

void Page::Print(platform::http::Answer& w, const platform::http::Request& r, Frame frame,
                 std::initializer_list<std::string_view> files, std::source_location loc) const {
  print(w, r, PageTemplate(r, frame, files), loc);
}

void Page::PrintFull(platform::http::Answer& w, const platform::http::Request& r, Frame frame,
                     std::initializer_list<std::string_view> files, std::source_location loc) const {
  print(w, r, FullPageTemplate(r, frame, files), loc);
}

void Page::PrintPiece(platform::http::Answer& w, const platform::http::Request& r, std::string_view entry,
                      std::initializer_list<std::string_view> files, std::source_location loc) const {
  print(w, r, PieceTemplate(r, entry, files), loc);
}

void Page::print(platform::http::Answer& w, const platform::http::Request& r, const platform::tmpl::Template& page,
                 std::source_location loc) const {
  // RenderPage runs as an argument, so if it throws, SendPage is never entered and w stays
  // untouched here. After AnswerCreated("Login") the status is 201 and the pointer leads to
  // "Login"; otherwise 200 and null.
  SendPage(w, RenderPage(Context.Data(), page, r, loc), created_ ? 201 : 200, created_ ? &*created_ : nullptr);
}

Page StartPage(const platform::http::Request& r) { return Page(r); }

namespace {

void checkPermission(const platform::http::Request& r, const ContextEntities& e, Permission needed) {
  // Must come first: the next line dereferences the project to work out the permissions.
  if (!e.Project) throw e.Err();
  if (!(e.Project->GetPermissions(e.User.get()).*needed)) throw UnauthorizedAccess(r);
}

}  // namespace

Page StartProjectPage(const platform::http::Request& r, Permission needed) {
  Page page = StartPage(r);
  checkPermission(r, page.Entities, needed);
  return page;
}

ContextEntities StartProjectWrite(const platform::http::Request& r, Permission needed) {
  ContextEntities e = GetContextEntities(r);
  checkPermission(r, e, needed);
  return e;
}

}  // namespace vrn::web::handler
