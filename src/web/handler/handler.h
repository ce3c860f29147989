#pragma once
// The start that every page handler shares. A page handler reads:
//
//   platform::http::Handler CasesGet(std::shared_ptr<const TestCaseLister> cases) {
//     return [cases](platform::http::Answer& w, platform::http::Request& r) {
//       handler::Page page = handler::StartProjectPage(r, &domain::project::Permissions::DisplayProject);
//       const std::vector<domain::test::Case> list = cases->List(page.Project().ID());
//       page.Context.With("TestCases", context::View(list));
//       page.Print(w, r, handler::Frame::Project, {"tab-project/testcases/list"});
//     };
//   }
//
// Every answer that is not the page is thrown as an errors::HandlerError:
// the start throws the entities' Err and UnauthorizedAccess, the version
// selectors their 400s, and a handler builds its own with errors::ConstructStd
// (`throw ....Finish();`). A store failure that needs an answer of its own is
// wrapped in errors::Try; any other failure reaches the router, which answers
// with the generic 500 page. The router answers a thrown HandlerError as
// errors::Respond does, so a handler never catches one.

#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "domain/project/permissions.h"
#include "domain/project/project.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/tmpl/set.h"
#include "web/context/context.h"
#include "web/handler/entities.h"
#include "web/handler/trees.h"

namespace vrn::web::handler {

// One of the sixteen flags of domain::project::Permissions, such as
// &Permissions::DisplayProject.
using Permission = bool domain::project::Permissions::*;

// What a page handler works with. Belongs to one request.
class Page {
 public:
  // The objects the request filters loaded for this request.
  ContextEntities Entities;
  // context::New() with the request's user information; the handler adds
  // its page's keys.
  context::Context Context;

  // The project of the path; a request without one throws Entities.Err().
  domain::project::Project& Project() const;

  // The page answers a write that made or changed the test of that name:
  // 201 with the header "newName", once the page rendered.
  void AnswerCreated(std::string testName) { created_ = std::move(testName); }

  // Every page goes out one way (RenderPage, then SendPage of print.h):
  // rendered into a buffer first, so that a page that does not render
  // answers its 500 page alone, with nothing of the page's own status or
  // headers, and a page that renders is typed as HTML.
  //
  // Builds the page as the request asks for it (PageTemplate) and prints
  // it with the page context; loc names the handler's line in the log of a
  // page that fails to print.
  void Print(platform::http::Answer& w, const platform::http::Request& r, Frame frame,
             std::initializer_list<std::string_view> files,
             std::source_location loc = std::source_location::current()) const;
  // The same for a page that has no fragment form: the full page
  // (FullPageTemplate) whatever the request asks.
  void PrintFull(platform::http::Answer& w, const platform::http::Request& r, Frame frame,
                 std::initializer_list<std::string_view> files,
                 std::source_location loc = std::source_location::current()) const;
  // A piece of a page from its entry (PieceTemplate), with the page context.
  void PrintPiece(platform::http::Answer& w, const platform::http::Request& r, std::string_view entry,
                  std::initializer_list<std::string_view> files,
                  std::source_location loc = std::source_location::current()) const;

 private:
  void print(platform::http::Answer& w, const platform::http::Request& r, const platform::tmpl::Template& page,
             std::source_location loc) const;

  std::optional<std::string> created_;

  friend Page StartPage(const platform::http::Request& r);
  explicit Page(const platform::http::Request& r);
};

// The start of a page outside a project.
[[nodiscard]] Page StartPage(const platform::http::Request& r);

// The start of a page of the path's project: throws Entities.Err() when the
// request carries no project and UnauthorizedAccess(r) when the user (or
// the visitor) lacks the permission in it.
[[nodiscard]] Page StartProjectPage(const platform::http::Request& r, Permission needed);

// The start of a write in the path's project, which builds no page
// context: the request's entities, once it carries a project (else
// Entities.Err()) in which the user (or the visitor) holds the permission
// (else UnauthorizedAccess(r)).
[[nodiscard]] ContextEntities StartProjectWrite(const platform::http::Request& r, Permission needed);

}  // namespace vrn::web::handler
