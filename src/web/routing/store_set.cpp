/*
 * Builds the set of stores that the routes share, one object for each member of Stores, all over
 * the same engine. The project files store also takes the data directory, because it works on
 * files as well as rows.
 */
#include "web/routing/store_set.h"

namespace vrn::web::routing {

Stores NewStores(platform::mapper::Engine& engine, const std::string& dataDir) {
  // The members are named in the order in which Stores declares them, as designated initializers
  // require. A member left out would still compile and be a null pointer.
  return Stores{
      .cases = std::make_shared<const store::CasesSQL>(engine),
      .sequences = std::make_shared<const store::SequencesSQL>(engine),
      .projects = std::make_shared<const store::ProjectsSQL>(engine),
      .projectFiles = std::make_shared<const store::ProjectFiles>(engine, dataDir),
      .protocols = std::make_shared<const store::ProtocolsSQL>(engine),
      .dashboard = std::make_shared<const store::DashboardSQL>(engine),
      .users = std::make_shared<const store::UsersSQL>(engine),
      .groups = std::make_shared<const store::GroupSQL>(engine),
      .owners = std::make_shared<const store::OwnersSQL>(engine),
      .comments = std::make_shared<const store::CommentsSQL>(engine),
      .tasks = std::make_shared<const store::TaskSQL>(engine),
      .systemSettings = std::make_shared<const store::SystemSettingsSQL>(engine),
      .testLists = std::make_shared<const store::TestListsSQL>(engine),
      .versionResults = std::make_shared<const store::VersionResultsSQL>(engine),
      .runIDKey = std::make_shared<const store::RunIDKeySQL>(engine),
  };
}

}  // namespace vrn::web::routing
