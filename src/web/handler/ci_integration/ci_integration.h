#pragma once
// The endpoint that build systems ask whether a version of the system under
// test passed. A build posts the JSON object {"Version": name, "Token":
// token} (keys in any letter case, no session, no particular content type)
// to the project's route; the answer is a status code with an empty body:
//
//   200  every test case whose newest version applies to the SUT version has
//        a protocol for it, and the newest of each passed (Pass or Partially
//        successful); at least one case applies
//   400  every such case has one, and at least one of them did not pass;
//        also a blank version, and a body that is no such object (this one
//        with the error page)
//   403  the token is not the project's (compared in constant time; a
//        project without a token answers every request so)
//   404  some such case has no protocol for the version, or no case
//        applies to it: a version nothing was run for has not passed
//   500  a failure of ours, such as a store's
//
// Before it answers, the report hands out tasks, one project at a time: a
// version the project does not know is added to it with the one variant
// "Default", and its managers (members with the role "Manager") each get a
// task to test it; a known version gives its testers (role "Tester") one
// task per case that applies to it, once no manager holds such a task of
// the project or one of them is done. Once a tester holds a case task of the
// project, reports assign nothing more. Tasks name the owner as their author,
// or, for a group's project, its first member who may edit the project.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/result.h"
#include "platform/http/handler.h"
#include "ports/projects.h"
#include "ports/version_results.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::ci_integration {

// What a report reads and adds (ports/version_results.h, ports/projects.h).
using ports::SUTVersionAdder;
using ports::VersionResultReader;

// POST P/ci.
struct IntegrationStores {
  std::shared_ptr<const VersionResultReader> Results;
  std::shared_ptr<const TaskListGetter> TaskGetter;
  std::shared_ptr<const TaskListAdder> TaskAdder;
  std::shared_ptr<const SUTVersionAdder> Versions;
};
platform::http::Handler IntegrationPost(IntegrationStores stores);

}  // namespace vrn::web::handler::ci_integration
