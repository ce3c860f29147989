#pragma once
// The store values of the route table: one of each store over the engine,
// shared by every route. Each store meets the interfaces that the filters
// and handlers declare (ports/) itself, so a value is handed as it is, by
// name, to every builder that asks for any of them. A store's failures pass
// as they are: they are of the one vocabulary (failure/failure.h) that the
// router answers by kind.
//
// A test may put a store of its own in a place: a subclass that stores,
// between a handler's check and its write, what another request stored
// meanwhile.

#include <memory>
#include <string>

#include "platform/mapper/engine.h"
#include "store/cases.h"
#include "store/comments.h"
#include "store/dashboard.h"
#include "store/groups.h"
#include "store/owners.h"
#include "store/project_files.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/run_id_key.h"
#include "store/sequences.h"
#include "store/system_settings.h"
#include "store/tasks.h"
#include "store/test_lists.h"
#include "store/users.h"
#include "store/version_results.h"

namespace vrn::web::routing {

struct Stores {
  std::shared_ptr<const store::CasesSQL> cases;
  std::shared_ptr<const store::SequencesSQL> sequences;
  std::shared_ptr<const store::ProjectsSQL> projects;
  // The project writes that take the project's files along, and those files.
  std::shared_ptr<const store::ProjectFiles> projectFiles;
  std::shared_ptr<const store::ProtocolsSQL> protocols;
  std::shared_ptr<const store::DashboardSQL> dashboard;
  std::shared_ptr<const store::UsersSQL> users;
  std::shared_ptr<const store::GroupSQL> groups;
  std::shared_ptr<const store::OwnersSQL> owners;
  std::shared_ptr<const store::CommentsSQL> comments;
  std::shared_ptr<const store::TaskSQL> tasks;
  std::shared_ptr<const store::SystemSettingsSQL> systemSettings;
  // The rows of the case, sequence and protocol lists.
  std::shared_ptr<const store::TestListsSQL> testLists;
  std::shared_ptr<const store::VersionResultsSQL> versionResults;
  // The key that signs the run ids of the pages, kept with the database.
  std::shared_ptr<const store::RunIDKeySQL> runIDKey;
};

// dataDir: the configured data directory, below which the projects' files lie.
Stores NewStores(platform::mapper::Engine& engine, const std::string& dataDir);

}  // namespace vrn::web::routing
