#pragma once
// The store interfaces through which handlers reach the stores, by the names
// the handlers know them by. They are declared in ports/, below the stores,
// so that each store meets them itself; fakes in tests meet them too, and a
// handler builder takes only the interfaces it needs.
//
// Getters answer nullopt when the object does not exist. An operation that
// must reach one stored object (a test to delete or rename, a comment to
// update, a protocol by number, the case whose assignees are asked for)
// fails with a failure of the kind NotFound when there is none, and a write
// that clashes with what is stored with the kind of the clash (NameTaken,
// AddressTaken, StaleVersion, RenamedMeanwhile, Held, ...): the handler lets
// it pass, and the router answers it by its kind (failure/failure.h,
// web/errors/failure_answers.h). Protocols are passed and returned by value
// like every other object; operations that store an object may write its
// new row ids back into it.

#include <memory>

#include "ports/cases.h"
#include "ports/comments.h"
#include "ports/groups.h"
#include "ports/project_files.h"
#include "ports/projects.h"
#include "ports/protocols.h"
#include "ports/sequences.h"
#include "ports/system_settings.h"
#include "ports/tasks.h"
#include "ports/users.h"

namespace vrn::web::handler {

using ports::AccountCounter;
using ports::CaseHolderLister;
using ports::CaseProtocolLister;
using ports::CommentAdder;
using ports::Comments;
using ports::GroupAdder;
using ports::GroupLister;
using ports::ProjectAccessUpdater;
using ports::ProjectAdder;
using ports::ProjectDeleter;
using ports::ProjectImageWriter;
using ports::ProjectLabelUpdater;
using ports::ProjectLister;
using ports::ProjectSettingsSaver;
using ports::SequenceProtocolLister;
using ports::SystemSettings;
using ports::TaskAssigneeGetter;
using ports::TaskListAdder;
using ports::TaskListGetter;
using ports::TestCaseAdder;
using ports::TestCaseDeleter;
using ports::TestCaseGetter;
using ports::TestCaseLister;
using ports::TestCaseUpdater;
using ports::TestSequenceAdder;
using ports::TestSequenceDeleter;
using ports::TestSequenceLister;
using ports::TestSequenceUpdater;
using ports::UserAdder;
using ports::UserLister;
using ports::UserValidator;

// The stores of the member writes (adding, removing, changing a role).
struct MemberStores {
  std::shared_ptr<const ports::UserRetriever> Users;  // the members named
  std::shared_ptr<const ProjectAccessUpdater> Projects;
};

}  // namespace vrn::web::handler
