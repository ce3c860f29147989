// New projects, empty or from a project file.

#include <utility>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "web/errors/errors.h"
#include "web/handler/creation/creation.h"
#include "web/handler/creation/import.h"
#include "web/handler/creation/refusals.h"
#include "web/handler/entities.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
using domain::project::Project;

namespace {

// The creator owns the project through its Owner role.
void addOwner(Project& p, const domain::user::User& creator) {
  // The membership names its role and holds no copy of the rights, so what the creator may do
  // follows from the Owner role that the project ends up with.
  p.AddMember(creator.ID(), domain::project::RoleName("Owner"));
}

// Only a failure of the kind Invalid becomes the 400 about the image. Others are rethrown
// unchanged, so a failing database is not blamed on the picture.
void createOrRefuse(const ProjectCreator& projects, Project& p, ImportedTests& tests, std::string_view image,
                    const http::Request& r) {
  try {
    projects.Create(p, tests.cases, tests.sequences, image);
  } catch (const failure::Failure& e) {
    if (e.kind() != failure::Kind::Invalid) throw;
    throw errors::ConstructStd(400, "Invalid project image",
                               "The project image couldn't be used. Please choose a PNG, JPEG, GIF, WebP or SVG image.",
                               &r)
        .WithLog("Client sent a project image that cannot be used.")
        .WithCause(e)
        .WithStackTrace(1)
        .Finish();
  }
}

}  // namespace

http::Handler ProjectPost(ProjectCreationStores stores) {
  return [projects = std::move(stores.Projects), checker = std::move(stores.Names)](http::Answer& w, http::Request& r) {
    const std::string name = r.FormValue("inputProjectName").value_or("");
    const std::string description = r.FormValue("inputProjectDesc").value_or("");
    const std::string logo = r.FormValue("inputProjectLogo").value_or("");
    const std::string file = r.FormValue("inputImport").value_or("");
    // The visibility is checked before the user, so a visitor who sends a wrong one gets the 400
    // and not the 403.
    const auto visibility = domain::visibility::StringToVis(r.FormValue("optionsProjectVisibility").value_or(""));
    if (!visibility) throw InvalidVisibility();
    const ContextEntities e = GetContextEntities(r);
    if (!e.User) throw UnauthorizedAccess(r);
    RefuseLongText(r, "The project description", description);

    Project p = domain::project::NewProject(name, e.User->ID(), description, *visibility);
    p.ID().Validate(*checker);
    addOwner(p, *e.User);
    ImportedTests tests;
    // The import takes versions, labels and roles into p and returns the tests. Without a file,
    // tests stays empty and the project is created alone.
    if (!file.empty()) tests = importProjectJson(file, p, r);
    // This is the one step that stores anything, so it comes after the checks of name, texts and
    // file.
    createOrRefuse(*projects, p, tests, logo, r);

    // The name is read from p and not from the form, because blanks around it are gone there: "
    // Pay now  " is answered as "Pay now".
    httputil::SetHeaderValue(w, "newName", p.Name);
    httputil::SetHeaderValue(w, "signedInUser", e.User->Name);
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::creation
