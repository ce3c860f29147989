/*
 * Tests how entries of the request context become fields of ContextEntities, and what Err()
 * answers. Each test builds a Request by hand and adds entries with AddToContext, so no filter or
 * route runs. The first test goes through the kinds of entries, one per row, and compares a short
 * text made by filled(); the others check that objects are shared and that the error is built
 * late.
 */
#include "web/handler/entities.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "web/middleware/keys.h"

namespace vrn::web::handler {
namespace {

namespace mw = web::middleware;
using domain::group::Group;
using domain::project::Project;
using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Sequence;
using domain::test::SequenceExecutionProtocol;
using domain::user::User;
using platform::http::Request;

// Works for any default-constructible type with a Name; the tests use it for users, groups and
// projects.
template <class T>
std::shared_ptr<T> named(std::string name) {
  auto t = std::make_shared<T>();
  t->Name = std::move(name);
  return t;
}

// Which fields are set, and the container's name.
std::string filled(const ContextEntities& e) {
  // The names are added in a fixed order with a space after each, so a row's expected text also
  // proves that no other field was set: one stray entry changes the whole string.
  std::string out;
  if (e.User) out += "User ";
  if (e.Project) out += "Project ";
  if (e.Case) out += "Case ";
  if (e.Sequence) out += "Sequence ";
  if (e.CaseProtocol) out += "CaseProtocol ";
  if (e.SequenceProtocol) out += "SequenceProtocol ";
  return out + "container=" + e.ContainerID.Actor();
}

// Each row adds at most one entry to a new request. Entries that are present but hold a null
// pointer (visitor, empty container, empty project) must give the same text as no entry at all.
TEST(GetContextEntities, TakesEachEntryThatHoldsAnObject) {
  struct Row {
    std::string name;
    std::function<void(Request&)> add;
    std::string want;
  };
  for (const auto& row : std::vector<Row>{
           {"nothing", [](Request&) {}, "container="},
           {"visitor", [](Request& r) { mw::AddToContext(r, mw::UserKey(), mw::UserEntry{}); }, "container="},
           {"user", [](Request& r) { mw::AddToContext(r, mw::UserKey(), std::make_shared<User>()); },
            "User container="},
           {"user container",
            [](Request& r) { mw::AddToContext(r, mw::ContainerKey(), mw::ContainerEntry(named<User>("alice"))); },
            "container=alice"},
           {"group container",
            [](Request& r) { mw::AddToContext(r, mw::ContainerKey(), mw::ContainerEntry(named<Group>("team"))); },
            "container=team"},
           {"empty container",
            [](Request& r) { mw::AddToContext(r, mw::ContainerKey(), mw::ContainerEntry(std::shared_ptr<Group>())); },
            "container="},
           {"project", [](Request& r) { mw::AddToContext(r, mw::ProjectKey(), std::make_shared<Project>()); },
            "Project container="},
           {"empty project", [](Request& r) { mw::AddToContext(r, mw::ProjectKey(), mw::ProjectEntry{}); },
            "container="},
           {"case", [](Request& r) { mw::AddToContext(r, mw::TestCaseKey(), std::make_shared<Case>()); },
            "Case container="},
           {"sequence", [](Request& r) { mw::AddToContext(r, mw::TestSequenceKey(), std::make_shared<Sequence>()); },
            "Sequence container="},
           {"sequence under a plain key",
            [](Request& r) {
              // The key is made here from a text instead of taken from TestSequenceKey(), and the
              // sequence stored under it must not show up in the Sequence field.
              const platform::http::ContextKey<mw::SequenceEntry> plain("testsequence");
              mw::AddToContext(r, plain, std::make_shared<Sequence>());
            },
            "container="},
           {"case protocol",
            [](Request& r) {
              mw::AddToContext(r, mw::ProtocolKey(), mw::ProtocolEntry(std::make_shared<CaseExecutionProtocol>()));
            },
            "CaseProtocol container="},
           {"sequence protocol",
            [](Request& r) {
              mw::AddToContext(r, mw::ProtocolKey(), mw::ProtocolEntry(std::make_shared<SequenceExecutionProtocol>()));
            },
            "SequenceProtocol container="},
       }) {
    SCOPED_TRACE(row.name);
    // The path names alice in every row, yet most rows expect an empty container: ContainerID
    // comes from the context entry and not from the path.
    Request r("GET", "/alice/web/");
    row.add(r);
    EXPECT_EQ(filled(GetContextEntities(r)), row.want);
  }
}

TEST(GetContextEntities, SharesTheLoadedObjects) {
  Request r("GET", "/alice/web/");
  const auto project = named<Project>("web");
  mw::AddToContext(r, mw::ProjectKey(), project);
  // The ContextEntities is a temporary that is gone after this statement; the new name outlasts it
  // because its Project points at the same object as the local project.
  GetContextEntities(r).Project->Name = "renamed";
  EXPECT_EQ(project->Name, "renamed");
}

TEST(GetContextEntities, ErrIsThe500WithAnEmptyBody) {
  Request r("POST", "/alice/web/testcases/save", {{"Host", "vrn.test"}}, "name=login");
  const errors::HandlerError err = GetContextEntities(r).Err();
  EXPECT_EQ(err.StatusCode(), 500);
  EXPECT_EQ(err.Body(), "");
  EXPECT_TRUE(
      err.Error().starts_with("error retrieving the entities of the context\nRequest was:\n"
                              "POST /alice/web/testcases/save HTTP/1.1\r\nHost: vrn.test\r\n"))
      << err.Error();
  // The posted body ends the dump and the stack trace follows on the next line, so this checks
  // both that the body is logged and that the order is kept.
  EXPECT_NE(err.Error().find("name=login\n    Created at: "), std::string::npos) << err.Error();
}

// Gathering the entities is done for every request and must not pay for
// the dump, which only a handler that misses an entity needs.
TEST(GetContextEntities, DumpsTheRequestOnlyWhenErrIsAskedFor) {
  Request r("POST", "/alice/web/testcases/save", {}, "name=login");
  const ContextEntities e = GetContextEntities(r);
  // Overwrites the request in place, at the address that e remembers. A dump taken while gathering
  // would still show the POST to save; one taken by Err() shows the PUT.
  r = Request("PUT", "/later", {}, "asked=later");
  EXPECT_NE(e.Err().Error().find("PUT /later HTTP/1.1\r\n\r\nasked=later"), std::string::npos) << e.Err().Error();
}

}  // namespace
}  // namespace vrn::web::handler
