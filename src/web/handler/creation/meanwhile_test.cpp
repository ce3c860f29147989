// Every write that takes a new name, through the real route table over a
// real database, when another request took the name after the handler's
// check and before the write: the 409 that asks for another name, and what
// the other request stored stays as it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/group/group.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::creation {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

constexpr char kJSON[] = "application/json";
// Form bodies are written encoded: "+" is a space and %5B%5D is "[]". The sequence forms send that
// empty label list because GetTestSequenceInput refuses an empty labels field with a 400.
constexpr char kForm[] = "application/x-www-form-urlencoded";
// The description that the intervening writes store. Reading it back under the contested name
// shows that the handler's own write did not replace it.
constexpr char kMeanwhile[] = "stored meanwhile";

// kLoginData, the body of an edit of Login, renamed.
std::string loginRenamedTo(const std::string& name) {
  // If the fixture no longer holds this exact text, find gives npos and replace throws
  // std::out_of_range, so the test cannot go on with an unrenamed body. The name is inserted as it
  // is and must need no JSON escaping.
  std::string data = handlertest::writes::kLoginData;
  const std::string from = R"("InputTestCaseName":"Login")";
  data.replace(data.find(from), from.size(), R"("InputTestCaseName":")" + name + R"(")");
  return R"({"Data":)" + data + "}";
}

// Each row serves one request and, through a hook, stores the same name just before the handler's
// write. The rows share one database and what they store stays there, so names must differ within
// a kind: "Taken copy" serves a case and a sequence, but never two cases. Login and Checkout are
// used by several rows, which works only as long as refused writes leave them alone.
TEST(NameTakenMeanwhile, EveryWriteOfANewNameAnswers409AndStoresNothing) {
  WritesSite site;
  handlertest::Site& db = site.site();
  // Stores straight into the database, past the handlers, as the other request's finished write.
  const auto storeCase = [&](const std::string& name) {
    test::Case c = test::NewTestCase(name, kMeanwhile, {}, {}, {}, domain::duration::Hour, projectID("Public"));
    db.AddCase(c);
  };
  const auto storeSequence = [&](const std::string& name) {
    test::Sequence s = test::NewTestSequence(name, kMeanwhile, {}, {}, {}, projectID("Public"));
    db.AddSequence(s);
  };
  // The description of what bears the name afterwards.
  const auto caseText = [&](const std::string& name) {
    // Gives "none" for a missing case instead of dereferencing it, so that the comparison below
    // fails with a readable value.
    const auto c = site.storedCase("Public", name);
    return c ? c->TestCaseVersions.front().Description : "none";
  };
  const auto sequenceText = [&](const std::string& name) {
    const auto s = site.storedSequence("Public", name);
    return s ? s->SequenceVersions.front().Description : "none";
  };
  // The callbacks run at different times: meanwhile inside Serve, from the hook, and text and
  // unchanged after the answer. They capture the test's locals by reference, so rows must not
  // outlive it.
  struct Row {
    std::string what;
    std::string user, method, target, contentType, body;
    std::function<void()> meanwhile;    // what another request stored
    std::function<std::string()> text;  // what bears the name afterwards
    std::function<bool()> unchanged;    // the test or label a rename started from
  };
  // For the rows that rename nothing and so have no old name to look after.
  const auto always = [] { return true; };
  for (const Row& row : std::vector<Row>{
           {"a project",
            "olivia",
            "POST",
            "/projects/save?fragment=true",
            kForm,
            "inputProjectName=Taken+shop&inputProjectDesc=by+the+request&optionsProjectVisibility=public",
            [&] {
              // Owned by olivia, who also sends the request: a project's ID is made of owner and
              // name, so the same name under another owner would not collide.
              auto p = domain::project::NewProject("Taken shop", ActorID("olivia"), kMeanwhile,
                                                   domain::visibility::Public);
              p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
              db.AddProject(p);
            },
            [&] { return db.Stores().projects.Get(ProjectID(ActorID("olivia"), "Taken shop"))->Description; },
            always},
           {"a case", "mia", "POST", "/olivia/Public/testcases/save?fragment=true", kJSON,
            R"({"InputTestCaseName":"Taken case","InputTestCaseDescription":"by the request"})",
            [&] { storeCase("Taken case"); }, [&] { return caseText("Taken case"); }, always},
           {"a sequence", "mia", "POST", "/olivia/Public/testsequences/save?fragment=true", kForm,
            "inputTestSequenceName=Taken+sequence&inputTestSequenceDescription=by+the+request"
            "&inputTestSequenceLabels=%5B%5D",
            [&] { storeSequence("Taken sequence"); }, [&] { return sequenceText("Taken sequence"); }, always},
           {"a copy of a case", "mia", "POST", "/olivia/Public/testcases/Login/duplicate?fragment=true", kForm,
            "inputTestCaseName=Taken+copy&version=1", [&] { storeCase("Taken copy"); },
            [&] { return caseText("Taken copy"); }, always},
           {"a copy of a sequence", "olivia", "POST", "/olivia/Public/testsequences/Checkout/duplicate?fragment=true",
            kForm, "inputTestSequenceName=Taken+copy&version=1", [&] { storeSequence("Taken copy"); },
            [&] { return sequenceText("Taken copy"); }, always},
           {"a case renamed by its edit", "mia", "PUT", "/olivia/Public/testcases/Login/update?fragment=true", kJSON,
            loginRenamedTo("Taken name"), [&] { storeCase("Taken name"); }, [&] { return caseText("Taken name"); },
            [&] { return site.storedCase("Public", "Login")->TestCaseVersions.size() == 2; }},
           {"a sequence renamed by its edit", "mia", "PUT",
            "/olivia/Public/testsequences/Checkout/update?fragment=true", kForm,
            "inputTestSequenceName=Taken+name&inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy"
            "&inputTestSequenceLabels=%5B%5D",
            [&] { storeSequence("Taken name"); }, [&] { return sequenceText("Taken name"); },
            [&] { return site.storedSequence("Public", "Checkout").has_value(); }},
           {"a label renamed", "mia", "PUT", "/olivia/Public/labels?fragment=true", kJSON,
            R"([{"Name":"ui"},{"Name":"Taken label","Description":"by the request"}])",
            [&] {
              // Starts from the stored labels and saves them with the new one added, so that "ui",
              // the label the request renames, is still there for the check afterwards.
              auto labels = db.Stores().projects.Get(projectID("Public"))->Labels();
              labels.push_back({"Taken label", kMeanwhile, "ff0000"});
              db.Stores().projects.SaveLabels(projectID("Public"), labels);
            },
            [&] { return db.Stores().projects.Get(projectID("Public"))->GetLabelByName("Taken label")->Description; },
            [&] { return db.Stores().projects.Get(projectID("Public"))->GetLabelByName("ui").has_value(); }},
           {"a group", "mia", "POST", "/groups/save?fragment=true", kForm,
            "inputGroupName=Taken+group&inputGroupDesc=by+the+request&inputGroupVisibility=public",
            [&] { db.AddGroup(domain::group::NewGroup("Taken group", kMeanwhile, domain::visibility::Public, {})); },
            [&] { return db.Stores().groups.Get(ActorID("Taken group"))->Description; }, always},
       }) {
    SCOPED_TRACE(row.what);
    // Shows that the request got as far as its name write. Without it, a row refused earlier could
    // not be told from one that met the collision.
    bool ran = false;
    db.BeforeNameWrites([&] {
      ran = true;
      row.meanwhile();
    });
    const auto out = db.Serve(row.method, row.target, site.headers(row.user, row.contentType), row.body);
    // Removed before the next row, since the hook holds references to this iteration's ran and
    // row.
    db.BeforeNameWrites(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(out.answer.status, 409) << out.answer.body;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    // Ends the whole test, remaining rows included, because page is dereferenced next.
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, "The name is taken");
    // The wording matters as much as the status: a 409 given for another reason fails here.
    EXPECT_EQ(page->message, "The name was taken meanwhile. Choose another name and save again.");
    EXPECT_FALSE(out.answer.headers.Get("newName"));
    EXPECT_EQ(row.text(), kMeanwhile);
    // For the renames, the old name must still be there: Login with two versions, so that the edit
    // added none, Checkout under its name, and the label "ui".
    EXPECT_TRUE(row.unchanged());
  }
}

}  // namespace
}  // namespace vrn::web::handler::creation
