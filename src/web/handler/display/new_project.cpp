// The form for a new project, outside any project.

#include "web/handler/display/display.h"
#include "web/handler/handler.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/trees.h"

namespace vrn::web::handler::display {

void CreateProjectGet(platform::http::Answer& w, platform::http::Request& r) {
  const Page page = StartPage(r);
  if (!page.Entities.User) throw UnauthorizedAccess(r);
  page.PrintFull(w, r, Frame::NoSideBar, {"creation/new-project", "modal/generic-error"});
}

}  // namespace vrn::web::handler::display
