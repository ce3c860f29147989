#pragma once
// The pages of one test case or test sequence: its page in any stored
// version, the forms for a new one and for an edit (on the newest version
// only) and its history; the pages of one stored run; the project's
// dashboard; all GET routes below the project prefix that only read. Each answers a full page in the project's frame, or the page's
// content alone for a fragment request ("fragment" true). Outside any
// project, the form for a new project, always a full page.
//
// ShowCase and ShowSequence render the test pages for the handlers here and
// again for the edits and duplications, which write their status and
// headers first.

#include <memory>
#include <optional>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/dashboard.h"
#include "ports/protocols.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::display {

// The reads of the dashboard and of a sequence run's case runs
// (ports/dashboard.h, ports/protocols.h).
using ports::CaseProtocolFinder;
using ports::DashboardStore;

// GET /projects/new: the form for a new project, for a signed-in user (a
// visitor gets 403 on the error page).
void CreateProjectGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/testcases/:testcase/: the case with its comments and testers, and
// the test sequences that keep it from being deleted (DisplayProject).
struct CasePageStores {
  std::shared_ptr<const ports::Comments> Comments;
  std::shared_ptr<const TaskAssigneeGetter> Assignees;
  std::shared_ptr<const CaseHolderLister> Holders;  // the sequences that keep the case
};
platform::http::Handler ShowCaseGet(CasePageStores stores);
// GET P/testcases/new (CreateCase).
void CreateCaseGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/testcases/:testcase/edit, only on the newest version (EditCase).
void EditCaseGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/testcases/:testcase/history (DisplayProject).
void HistoryCaseGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/testsequences/:testsequence/ (DisplayProject).
struct SequencePageStores {
  std::shared_ptr<const ports::Comments> Comments;
  std::shared_ptr<const TaskAssigneeGetter> Assignees;
};
platform::http::Handler ShowSequenceGet(SequencePageStores stores);
// GET P/testsequences/new, with the project's cases to choose from (CreateSequence).
platform::http::Handler CreateSequenceGet(std::shared_ptr<const TestCaseLister> cases);
// GET P/testsequences/:testsequence/edit, only on the newest version (EditSequence).
platform::http::Handler EditSequenceGet(std::shared_ptr<const TestCaseLister> cases);
// GET P/testsequences/:testsequence/history (DisplayProject).
void HistorySequenceGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/protocols/testcases/:testcase/:protocol: one case run with the
// version it executed (DisplayProject).
void CaseProtocolsGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/protocols/testsequences/:testsequence/:protocol: one sequence run
// with its case runs; a case run that is no longer stored shows as missing
// (DisplayProject).
platform::http::Handler SequenceProtocolsGet(std::shared_ptr<const CaseProtocolFinder> caseProtocols);

// GET P/dashboard/: per variant, the newest result of every test on every
// SUT version, each linking to its protocol (DisplayProject). A project
// gone meanwhile answers 404; a failing read, 500.
platform::http::Handler DashboardGet(std::shared_ptr<const DashboardStore> store);

// The project's settings pages, each a full page or fragment, with its
// navigation (".../async/nav", entry "settings-nav") and its tab
// (".../async/tab", entry "settings-tab") as pieces of their own, whatever
// the "fragment" field asks. GET P/settings/project and its pieces: the
// description, visibility, image, token, export and deletion of the
// project, for its owner and holders of EditProject. GET
// P/settings/permission and its pieces: the role matrix, for these and the
// holders of EditPermissions; only the owner and the latter may change it.
// Anyone else, a visitor too, gets 403.
void GetSettingsProjects(platform::http::Answer& w, platform::http::Request& r);
void GetSettingsPermissions(platform::http::Answer& w, platform::http::Request& r);
void GetAsyncSettingsProjectsNav(platform::http::Answer& w, platform::http::Request& r);
void GetAsyncSettingsProjectsTab(platform::http::Answer& w, platform::http::Request& r);
void GetAsyncSettingsPermissionsNav(platform::http::Answer& w, platform::http::Request& r);
void GetAsyncSettingsPermissionsTab(platform::http::Answer& w, platform::http::Request& r);

// The case page of the version the request selects. Comments and testers
// are shown as given; testers and comment authors by name only. heldBy
// names the test sequences that keep the case (CaseHolderLister): its
// delete dialog names them in place of the delete button. created names
// the test of a write that made or changed it: the page then answers 201
// with the header "newName", once it rendered; an invalid version (400) or
// a page that cannot be printed (500) is answered alone.
void ShowCase(const domain::project::Project& p, domain::test::Case& tc, const std::vector<domain::comment::Comment>& c,
              const std::vector<domain::user::User>& testers, const std::vector<std::string>& heldBy,
              platform::http::Answer& w, const platform::http::Request& r,
              const std::optional<std::string>& created = std::nullopt);

// The sequences that keep the case, for ShowCase's heldBy: asked only for
// a caller who may delete the case, as only that caller's page holds the
// delete dialog that names them; none for everyone else.
std::vector<std::string> HoldersForDelete(const CaseHolderLister& holders, const domain::project::Project& p,
                                          const domain::user::User* u, const domain::test::Case& c);

// Which version a test page shows: the one the request selects, or the
// newest whatever the request names (the page that answers a saved edit).
enum class Shown { Selected, Newest };

// The same for a sequence. The shown version's SequenceInfo is computed
// anew in place from its cases, which stay as they are.
void ShowSequence(const domain::project::Project& p, domain::test::Sequence& ts,
                  const std::vector<domain::comment::Comment>& c, const std::vector<domain::user::User>& testers,
                  platform::http::Answer& w, const platform::http::Request& r, Shown shown = Shown::Selected,
                  const std::optional<std::string>& created = std::nullopt);

}  // namespace vrn::web::handler::display
