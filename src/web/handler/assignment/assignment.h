#pragma once
// The assignment of testers to a test case or sequence. The form value
// "newtesters" holds the complete new set of testers as a JSON array of user
// names (a name given twice counts once). The current testers are those with
// an open task for the test: a new tester gets an open task naming the test,
// a tester left out has his open tasks for it closed, and one who stays
// keeps his task; testers are compared by name.
//
// Every name must be a user who may display the project and execute its
// tests; otherwise, and for a value that is no JSON array of texts, the
// answer is 400 and no task list changes. One assignment of a test runs at
// a time, so that of two at once the later set is what stays; every list it
// changes is read, changed and saved under its user's lock, so that
// concurrent changes of one list lose nothing, and the lists are saved
// together: a failure changes none. Success is 200 with an empty body;
// without the permission (a visitor too) 403.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler::assignment {

// PUT P/testcases/:testcase/tester (AssignCase).
struct AssignmentStores {
  std::shared_ptr<const middleware::UserRetriever> Users;  // the testers named
  std::shared_ptr<const TaskListAdder> TaskAdder;
  std::shared_ptr<const TaskListGetter> TaskGetter;
  std::shared_ptr<const TaskAssigneeGetter> Assignees;
};
platform::http::Handler CasePut(AssignmentStores stores);

// PUT P/testsequences/:testsequence/tester (AssignSequence).
platform::http::Handler SequencePut(AssignmentStores stores);

}  // namespace vrn::web::handler::assignment
