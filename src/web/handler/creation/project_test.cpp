// Project creation and import through the real route table and templates
// over a real database; images are written below a temporary working
// directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/http/headers.h"
#include "platform/testutil/testutil.h"
#include "web/handler/json/records.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"
#include "web/util/markdown.h"

namespace vrn::web::handler::creation {
namespace {

namespace fs = std::filesystem;
namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using platform::http::Result;
using handlertest::writes::WritesSite;

using Fields = std::map<std::string, std::string>;

// The eight bytes that begin a PNG file, then plain text. This is enough for the store to accept
// it as a PNG, so no real picture is needed.
const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "a png";

// "data:image/<type>;base64,<content>".
std::string image(const std::string& type, const std::string& content) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each round turns up to three bytes into four characters of six bits. With n bytes present, the
  // first n + 1 characters carry data and the rest are "=". The single byte "M" (77) gives group
  // 77 << 16, then the indexes 19 and 16, so "TQ==".
  for (std::size_t i = 0; i < content.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, content.size() - i);
    uint32_t group = 0;
    // The cast to uint8_t matters for bytes from 0x80 on, such as the first of kPNG: a signed char
    // would be extended with one bits and spoil the bytes already in the group.
    for (std::size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? uint8_t(content[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return "data:image/" + type + ";base64," + out;
}

// Only the values are encoded, so the keys must be plain field names. The pairs come in the order
// of the map, that is by key.
std::string form(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + slugs::URLEncode(v);
  return body;
}

ProjectID ofOlivia(const std::string& name) { return ProjectID(ActorID("olivia"), name); }

// A project file of the shop: SUT versions 1.0 (linux, mac) and 2.0, the
// labels ui and db, the roles Owner and Tester; the cases Login (two
// versions, the newer 1 h 2 min 3 s on 1.0 linux) and Logout, and the
// sequence Smoke of both.
json::ExportJsonProject shopFile() {
  json::ExportJsonProject f;
  // The tests import under names of their own, and the project takes its name from the form, not
  // from here.
  f.Project.Name = "Exported shop";
  f.Project.EditVersions() = {{"1.0", project::Version{"1.0", {{"linux"}, {"mac"}}}}, {"2.0", project::Version{"2.0", {}}}};
  f.Project.EditLabels() = {{"ui", "User interface", "ff0000"}, {"db", "Database", "007bff"}};
  project::Permissions tester;
  tester.DisplayProject = true;
  tester.Execute = true;
  f.Project.EditRoles() = {{project::RoleName("Owner"), project::DefaultRoles().at(project::RoleName("Owner"))},
                     {project::RoleName("Tester"), project::Role{project::RoleName("Tester"), tester}}};
  // The tests of the file belong to a project of another owner. After an import they are looked up
  // under olivia's new project instead.
  const ProjectID old(ActorID("someone"), "Exported shop");
  test::Case login;
  login.Name = "Login";
  login.Project = old;
  // The label carries its name alone. The description that the stored case shows must therefore
  // come from the labels of the project.
  login.Labels = {{"ui", "", ""}};
  // Number 2, the minor flag and the message "second" all differ from what a first version gets,
  // so a test can tell whether the import started the history anew. The duration is 3600 + 120 + 3
  // = 3723 seconds, written to the file as 3723000000000 nanoseconds, a text that later tests
  // search for.
  test::CaseVersion newer = test::NewTestCaseVersion(
      2, true, "second", "Signing in, take two", {{7, 9, "signed out"}}, {{"1.0", project::Version{"1.0", {{"linux"}}}}},
      domain::duration::NewDuration(1, 2, 3), login.ID());
  // The step numbers 4 and 9 have gaps on purpose of the import test, which expects them to come
  // out as 1 and 2.
  newer.Steps = {{"Open", "The form", 4}, {"Send", "The dashboard", 9}};
  test::CaseVersion older = test::NewTestCaseVersion(1, false, "first", "Signing in", {}, {},
                                                     domain::duration::Hour, login.ID());
  older.Steps = {{"Old step", "Gone", 1}};
  // The newer version stands first, so a test that changes TestCaseVersions[0] changes the one
  // that an import takes.
  login.TestCaseVersions = {newer, older};
  test::Case logout = test::NewTestCase("Logout", "Signing out", {}, {}, {}, domain::duration::Minute, old);
  f.Cases = {login, logout};
  f.Sequences = {test::NewTestSequence("Smoke", "Both", {{3, 4, "a clean shop"}}, {{"db", "", ""}}, {login, logout}, old)};
  return f;
}

// Images are written to paths relative to the working directory, so each test runs inside a
// temporary one. The working directory belongs to the whole process: tests of this fixture must
// not run side by side in threads of one process.
class ProjectCreation : public testing::Test {
 protected:
  // Members are initialised before the body runs, so previous_ holds the old directory and site_
  // is built while that is still the current one. Only the requests run in the temporary
  // directory.
  ProjectCreation() : previous_(fs::current_path()) { fs::current_path(dir_.Path()); }
  // The body of the destructor runs before the members go, so the process has left the temporary
  // directory by the time dir_ is destroyed.
  ~ProjectCreation() override { fs::current_path(previous_); }

  // A creation by the user ("" a visitor) with the fields; a name, a
  // visibility and the fragment flag unless the fields say otherwise.
  handlertest::Outcome create(const std::string& user, Fields fields) {
    // try_emplace leaves a field that is already there alone, even an empty one, so a row can send
    // an empty visibility and have it arrive as such.
    fields.try_emplace("inputProjectName", "New shop");
    fields.try_emplace("optionsProjectVisibility", "public");
    return site_.form(user, "POST", "/projects/save?fragment=true", form(fields));
  }
  // Imports are sent as olivia, which is why stored() and ofOlivia() find their results.
  handlertest::Outcome import(const std::string& name, const std::string& file) {
    return create("olivia", {{"inputProjectName", name}, {"inputImport", file}});
  }
  std::optional<project::Project> stored(const std::string& name) {
    return site_.site().Stores().projects.Get(ofOlivia(name));
  }
  // The files below the working directory.
  std::set<std::string> files() {
    std::set<std::string> out;
    // Iterating a directory that does not exist would throw, and before the first image there is
    // no "data".
    if (!fs::exists("data")) return out;
    for (const auto& e : fs::recursive_directory_iterator("data")) {
      // Only regular files count, so an empty directory left behind does not show. The path keeps
      // its "data/" prefix and forward slashes, and can be compared with a project's Image
      // directly.
      if (e.is_regular_file()) out.insert(e.path().generic_string());
    }
    return out;
  }

  platform::testutil::TempDir dir_;
  fs::path previous_;
  WritesSite site_;
};

TEST_F(ProjectCreation, TheFormIsStoredOrRefusedWhole) {
  struct Row {
    std::string what;
    std::string user;
    Fields fields;
    int status;
    std::string title;    // of the error page
    std::string newName;  // the header of a success; the stored name
  };
  // The rows share one site and run in order. Refused rows may reuse the default name "New shop",
  // as none of them stores it, while each successful row brings a name that is still free for its
  // user.
  for (const Row& row : std::vector<Row>{
           {"blanks around the name", "mia", {{"inputProjectName", "  Pay now  "}}, 200, "", "Pay now"},
           {"an internal project", "mia", {{"inputProjectName", "Inner"}, {"optionsProjectVisibility", "internal"}},
            200, "", "Inner"},
           {"a name of three bytes", "mia", {{"inputProjectName", "Pay"}}, 400, "Invalid name", ""},
           {"a forbidden character", "mia", {{"inputProjectName", "Pay?now"}}, 400, "Invalid name", ""},
           {"a name the owner has", "olivia", {{"inputProjectName", "Public"}}, 400, "Invalid name", ""},
           {"a name another owner has", "mia", {{"inputProjectName", "Public"}}, 200, "", "Public"},
           {"a visibility with a capital", "mia", {{"optionsProjectVisibility", "Public"}}, 400, "Invalid visibility",
            ""},
           {"a visibility by number", "mia", {{"optionsProjectVisibility", "1"}}, 400, "Invalid visibility", ""},
           {"a visitor with a wrong visibility", "", {{"optionsProjectVisibility", ""}}, 400, "Invalid visibility", ""},
           {"a visitor", "", {}, 403, "Unauthorized", ""},
       }) {
    SCOPED_TRACE(row.what);
    // Counting the projects of all owners also catches one that was stored under an unexpected
    // name or owner.
    const auto before = site_.site().Stores().projects.ListAll().size();
    const auto out = create(row.user, row.fields);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (!row.title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), row.title);
    }
    EXPECT_EQ(site_.site().Stores().projects.ListAll().size(), before + (row.status == 200 ? 1 : 0));
    // A refused creation must not carry the headers of a success, since newName would announce a
    // project that does not exist.
    if (row.status != 200) {
      EXPECT_FALSE(out.answer.headers.Get("newName"));
      EXPECT_FALSE(out.answer.headers.Get("signedInUser"));
      continue;
    }
    EXPECT_EQ(out.answer.body, "");
    // The header holds the name in its encoded form, so the blank in "Pay now" is encoded on the
    // expected side too. The store is then asked for the plain name.
    EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), slugs::URLEncode(row.newName));
    EXPECT_EQ(out.answer.headers.Get("signedInUser").value_or(""), row.user);
    // The lookup goes by owner and name together. This is how "Public" of mia is found although
    // olivia has a project of that name.
    const auto p = site_.site().Stores().projects.Get(ProjectID(ActorID(row.user), row.newName));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Owner, ActorID(row.user));
  }
}

TEST_F(ProjectCreation, APlainProjectHasTheDefaultRolesAndItsCreatorAsOwner) {
  // Without a file the project keeps what NewProject gave it, so roles, labels and versions are
  // checked against the defaults here. The blanks around the description are there to be dropped.
  const auto out = create("olivia", {{"inputProjectDesc", "  Selling things.  "}, {"optionsProjectVisibility", "private"},
                                     {"inputProjectLogo", "https://example.org/logo.png"}});
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  const auto p = stored("New shop");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Description, "Selling things.");
  EXPECT_EQ(p->Visibility, domain::visibility::Private);
  EXPECT_EQ(p->Roles(), project::DefaultRoles());
  EXPECT_TRUE(p->Labels().empty());
  EXPECT_TRUE(p->Versions().empty());
  // The size is checked along with the entry, so a further member beside the creator would fail
  // the test.
  ASSERT_EQ(p->UserMembers().size(), 1u);
  EXPECT_EQ(p->UserMembers().at(ActorID("olivia")).Role, project::RoleName("Owner"));
  EXPECT_EQ(p->Token.size(), 32u);
  EXPECT_EQ(p->Image, "static/img/placeholder.svg");  // a plain address is no image
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(site_.site().Stores().cases.List(ofOlivia("New shop")).empty());
}

TEST_F(ProjectCreation, AnImageIsWrittenBelowTheProjectOrRefused) {
  struct Row {
    std::string what;
    std::string logo;
    int status;
    std::string file;  // written; "" none
  };
  int n = 0;
  // Both the type and the content decide: bmp is refused whatever it holds, and GIF bytes under
  // image/png are refused although GIF itself is accepted. The last two rows fail earlier, at the
  // shape of the data address.
  for (const Row& row : std::vector<Row>{
           {"a PNG", image("png", kPNG), 200, "projectimage/image.png"},
           {"an SVG", image("svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), 200, "projectimage/image.svg"},
           {"a type that is not accepted", image("bmp", "BM a bitmap"), 400, ""},
           {"content that is not its type", image("png", "GIF89a a gif"), 400, ""},
           {"script for an SVG", image("svg+xml", "alert(1)"), 400, ""},
           {"Base64 that does not decode", "data:image/png;base64,not base64!", 400, ""},
           {"no comma", "data:image/png;base64", 400, ""},
       }) {
    SCOPED_TRACE(row.what);
    // Files of the row before are removed, so files() shows what this row alone has written.
    fs::remove_all("data");
    // The counter gives each row a free name, so a refusal can only come from the image. The path
    // below is built from the same number, for the first row "data/projects/olivia/Imaged
    // 1/projectimage/image.png".
    const std::string name = "Imaged " + std::to_string(++n);
    const auto out = create("olivia", {{"inputProjectName", name}, {"inputProjectLogo", row.logo}});
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    const auto p = stored(name);
    EXPECT_EQ(p.has_value(), row.status == 200);
    // This title belongs to the refusal that createOrRefuse makes of an Invalid failure, so it
    // also shows that the name and the other fields had passed.
    if (row.status != 200) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "Invalid project image");
      EXPECT_TRUE(files().empty());
      continue;
    }
    const std::string path = "data/projects/olivia/Imaged " + std::to_string(n) + "/" + row.file;
    EXPECT_EQ(p->Image, path);
    // Comparing the whole set shows that the image is there and that nothing else was written
    // beside it.
    EXPECT_EQ(files(), std::set<std::string>{path});
  }
}

// A creation that the store fails after the image was written is the 500
// of our own failure and leaves neither the project nor its image file.
TEST_F(ProjectCreation, AStoreFailureAfterTheImageLeavesNoImageFile) {
  // The trigger makes SQLite abort each insert of a test case. The form must therefore bring a
  // project file: a plain project has no cases, and its creation would not reach the trigger.
  site_.site().Database().Engine().Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON test_cases BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto out = create("olivia", {{"inputProjectName", "Imaged"},
                                     {"inputProjectLogo", image("png", kPNG)},
                                     {"inputImport", json::EncodeProjectFile(shopFile())}});
  // The failure is not of the kind Invalid, so createOrRefuse lets it pass and it does not become
  // the 400 about the image.
  EXPECT_EQ(out.answer.status, 500) << out.answer.body;
  // The text of the trigger in the log proves that the creation failed at this insert and not at
  // some earlier step.
  EXPECT_NE(out.log.find("refused"), std::string::npos) << out.log;
  EXPECT_FALSE(stored("Imaged"));
  EXPECT_EQ(files(), std::set<std::string>{});
}

// Of two creations of one name at once, both past their checks before
// either writes, one is stored whole, image included; the other is the 409
// of a name taken meanwhile and leaves no image.
TEST_F(ProjectCreation, OfTwoCreationsOfOneNameOneIsStoredWhole) {
  // The headers are prepared before the threads start, so the only work done at once is the two
  // creations.
  const std::vector<platform::http::Headers> headers = {site_.headers("olivia", "application/x-www-form-urlencoded"),
                                                        site_.headers("olivia", "application/x-www-form-urlencoded")};
  // The two images differ in type and so in file name. An image left by the loser would appear as
  // a second path instead of being hidden under the winner's.
  const std::vector<std::string> logos = {image("png", kPNG), image("gif", "GIF89a a gif")};
  // The order of the two threads is not fixed, so the race is run five times, each round with a
  // free name and without the files of the last.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all("data");
    const std::string name = "Race " + std::to_string(round);
    // The vector has its full size before the threads start. Each thread writes only its own
    // element, so nothing is moved or shared between them.
    std::vector<Result> answers(2);
    handlertest::writes::Meeting meeting(2);
    // The hook refers to the meeting of this round, so it has to be set anew in each round before
    // the calls start.
    site_.site().BeforeNameWrites([&] { meeting.Arrive(); });
    handlertest::writes::AtOnce(2, [&](int i) {
      answers[i] = site_.site().Call("POST", "/projects/save?fragment=true", headers[i],
                                     form({{"inputProjectName", name}, {"inputProjectDesc", "by " + std::to_string(i)},
                                           {"optionsProjectVisibility", "public"}, {"inputProjectLogo", logos[i]}}));
    });
    // Either thread may win. If both got 200, the check for 409 fails, and if neither did, the
    // check for 200 fails, so the choice hides no wrong outcome.
    const int winner = answers[0].status == 200 ? 0 : 1;
    EXPECT_EQ(answers[winner].status, 200);
    EXPECT_EQ(answers[1 - winner].status, 409);
    EXPECT_EQ(handlertest::PageTitle(answers[1 - winner]), "The name is taken");
    // The rows are counted in the database itself, because a lookup by name returns at most one
    // project and would not reveal a second row.
    const auto rows =
        site_.site().Database().Engine().Query("SELECT COUNT(*) AS n FROM projects WHERE name = ?", {name});
    EXPECT_EQ(rows[0].Int("n"), 1);
    const auto p = stored(name);
    ASSERT_TRUE(p);
    // Each request describes itself by its number, "by 0" or "by 1", so the stored project can be
    // matched to the request that was answered with 200. A mix of both requests would show here or
    // in the image below.
    EXPECT_EQ(p->Description, "by " + std::to_string(winner));
    EXPECT_EQ(files(), std::set<std::string>{p->Image});
  }
}

TEST_F(ProjectCreation, AnImportTakesTheNewestVersionOfEachTest) {
  const auto out = import("Imported", json::EncodeProjectFile(shopFile()));
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  const auto p = stored("Imported");
  ASSERT_TRUE(p);
  // shopFile builds the same content on each call, so a fresh one serves as the expected value.
  const json::ExportJsonProject file = shopFile();
  EXPECT_EQ(p->Versions(), file.Project.Versions());
  EXPECT_EQ(p->Roles(), file.Project.Roles());
  // The project belongs to the importing user alone, who is a member under the Owner role that the
  // file brought along.
  ASSERT_EQ(p->UserMembers().size(), 1u);
  EXPECT_EQ(p->UserMembers().at(ActorID("olivia")).Role, project::RoleName("Owner"));

  const auto login = site_.site().Stores().cases.Get(domain::id::TestID(ofOlivia("Imported"), "Login", true));
  ASSERT_TRUE(login);
  // The file holds two versions of Login, and one is stored. Its description and duration are
  // those of the newer, while number, message and minor flag start over as for a new case.
  ASSERT_EQ(login->TestCaseVersions.size(), 1u);
  const test::CaseVersion& v = login->TestCaseVersions[0];
  EXPECT_EQ(v.VersionNr, 1);
  EXPECT_EQ(v.Message, "Initial test case created");
  EXPECT_FALSE(v.IsMinor);
  EXPECT_EQ(v.Description, "Signing in, take two");
  ASSERT_EQ(v.Preconditions.size(), 1u);
  EXPECT_EQ(v.Preconditions[0].Content, "signed out");
  EXPECT_EQ(v.Duration, domain::duration::NewDuration(1, 2, 3));
  EXPECT_EQ(v.Versions, (test::SUTVersions{{"1.0", project::Version{"1.0", {{"linux"}}}}}));
  // The file numbers these steps 4 and 9. They are stored as 1 and 2, in the same order.
  EXPECT_EQ(v.Steps, (std::vector<test::Step>{{"Open", "The form", 1}, {"Send", "The dashboard", 2}}));
  ASSERT_EQ(login->Labels.size(), 1u);
  // The case in the file names the label without a description, so this text was filled in from
  // the label list of the project.
  EXPECT_EQ(login->Labels[0].Description, "User interface");

  const auto smoke = site_.site().Stores().sequences.Get(domain::id::TestID(ofOlivia("Imported"), "Smoke", false));
  ASSERT_TRUE(smoke);
  ASSERT_EQ(smoke->SequenceVersions.size(), 1u);
  EXPECT_EQ(smoke->SequenceVersions[0].Message, "Initial test sequence created");
  std::vector<std::string> cases;
  for (const auto& c : smoke->SequenceVersions[0].Cases) cases.push_back(c.Name);
  // The cases are compared as a list, so their order in the sequence is checked as well.
  EXPECT_EQ(cases, (std::vector<std::string>{"Login", "Logout"}));
  EXPECT_EQ(smoke->SequenceVersions[0].Preconditions.at(0).Content, "a clean shop");
}

// A case keeps the SUT versions and variants its file lists, in the file's
// order, also those that the file's project no longer has: the export of a
// project that retired a release imports, and its project keeps the SUT
// versions the file gives it.
TEST_F(ProjectCreation, ACaseKeepsTheSUTVersionsItsFileLists) {
  json::ExportJsonProject file = shopFile();
  // Release 0.9 and the variant bsd are unknown to the project of the file. The order mac, bsd,
  // linux is neither alphabetical nor that of the project (linux, mac), so sorting or rebuilding
  // the list would be noticed.
  const test::SUTVersions listed{{"0.9", project::Version{"0.9", {{"arm"}}}},
                                 {"1.0", project::Version{"1.0", {{"mac"}, {"bsd"}, {"linux"}}}}};
  file.Cases[0].TestCaseVersions[0].Versions = listed;
  const auto out = import("Retired", json::EncodeProjectFile(file));
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  // The project does not gain 0.9 or bsd from the case that lists them.
  EXPECT_EQ(stored("Retired")->Versions(), file.Project.Versions());
  const auto login = site_.site().Stores().cases.Get(domain::id::TestID(ofOlivia("Retired"), "Login", true));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->TestCaseVersions.at(0).Versions, listed);
}

// The creator owns an imported project, with every right in it, whatever
// roles the file has: the project's pages open for them and its delete
// goes through.
TEST_F(ProjectCreation, AnImportedProjectHasAnOwnerRole) {
  // Reader may only see the project. The same rights serve as those of the weak Owner role, so an
  // import that kept that role would leave its creator without the others.
  project::Permissions reader;
  reader.DisplayProject = true;
  const project::Role readerRole{project::RoleName("Reader"), reader};
  const project::Role ownerRole = project::DefaultRoles().at(project::RoleName("Owner"));
  const project::Role weakOwner{project::RoleName("Owner"), reader};
  const project::Role emptyOwner{project::RoleName("Owner"), {}};
  struct Row {
    std::string what;
    std::map<project::RoleName, project::Role> given, stored;
  };
  int n = 0;
  // A file without roles yields the whole default set. Otherwise the roles of the file stay, and
  // the default Owner role is added or takes the place of the one given, as Reader staying in the
  // second and third rows shows.
  for (const Row& row : std::vector<Row>{
           {"no roles", {}, project::DefaultRoles()},
           {"roles without Owner", {{readerRole.Name, readerRole}},
            {{readerRole.Name, readerRole}, {ownerRole.Name, ownerRole}}},
           {"an Owner role that holds less", {{weakOwner.Name, weakOwner}, {readerRole.Name, readerRole}},
            {{ownerRole.Name, ownerRole}, {readerRole.Name, readerRole}}},
           {"an Owner role that holds nothing", {{emptyOwner.Name, emptyOwner}}, {{ownerRole.Name, ownerRole}}},
       }) {
    SCOPED_TRACE(row.what);
    json::ExportJsonProject file = shopFile();
    file.Project.EditRoles() = row.given;
    const std::string name = "Roles " + std::to_string(++n);
    const auto out = import(name, json::EncodeProjectFile(file));
    ASSERT_EQ(out.answer.status, 200) << out.answer.body;
    const auto p = stored(name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Roles(), row.stored);
    EXPECT_EQ(p->UserMembers().at(ActorID("olivia")).Role, project::RoleName("Owner"));
    const std::string path = "/olivia/" + slugs::URLEncode(name);
    // The requests use the rights for real, beyond comparing the roles. The deletion has to come
    // last, since the pages are gone with the project.
    EXPECT_EQ(site_.form("olivia", "GET", path + "/dashboard/", "").answer.status, 200);
    EXPECT_EQ(site_.form("olivia", "GET", path + "/settings/project", "").answer.status, 200);
    EXPECT_EQ(site_.form("olivia", "DELETE", path + "/settings/project", "").answer.status, 200);
    EXPECT_FALSE(stored(name));
  }
}

// A file with a fault anywhere is refused before anything is stored, and
// the same import without the fault goes through.
TEST_F(ProjectCreation, AFaultyFileLeavesNoProject) {
  using Change = std::function<void(json::ExportJsonProject&)>;
  // The text is taken by value, so the good file stays unchanged for other rows. If the text to
  // replace is missing, the expectation reports it and the file is returned as it was, where
  // replacing at npos would throw.
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string good = json::EncodeProjectFile(shopFile());
  // Each row starts from a fresh shop file and changes one thing, so the refusal can be put down
  // to that fault.
  const auto changed = [](const Change& change) {
    json::ExportJsonProject f = shopFile();
    change(f);
    return json::EncodeProjectFile(f);
  };
  struct Row {
    std::string what;
    std::string file;
    std::string title;
    std::string message;  // how the error page's message begins
    // Rows that name no status expect 400. Those about a text or a test that is too large give 413
    // instead.
    int status = 400;
  };
  const std::string unreadable = "Unable to import the project.";
  // One byte over the limit, the smallest text that must be refused. The message of 65537 bytes
  // expected below corresponds to a limit of 65536.
  const std::string longer(util::kMaxMarkdownBytes + 1, 'a');
  const std::string noExport = "The file couldn't be read as a project exported from this site.";
  int n = 0;
  // Numbers in the messages count from one, so a change to Cases[1] is reported as test case
  // number 2. In the row beyond 64 bits the hours alone come to about 7.7e21 nanoseconds, while a
  // signed 64-bit number ends near 9.2e18.
  for (const Row& row : std::vector<Row>{
           {"no JSON", "Exported shop", unreadable, noExport},
           {"a list", "[]", unreadable, noExport},
           {"cases as an object", R"({"Cases":{}})", unreadable, noExport},
           {"a case with no versions", changed([](auto& f) { f.Cases[1].TestCaseVersions.clear(); }), unreadable,
            "The test case number 2 of the file has no version."},
           {"a sequence with no versions", changed([](auto& f) { f.Sequences[0].SequenceVersions.clear(); }),
            unreadable, "The test sequence number 1 of the file has no version."},
           {"two cases of one name", changed([](auto& f) { f.Cases[1].Name = " Login "; }), "Invalid name",
            "The given name already exists."},
           {"a case name of three bytes", changed([](auto& f) { f.Cases[1].Name = "Out"; }), "Invalid name", ""},
           {"two sequences of one name", changed([](auto& f) { f.Sequences.push_back(f.Sequences[0]); }),
            "Invalid name", "The given name already exists."},
           {"a sequence of a case the file lacks",
            changed([](auto& f) { f.Sequences[0].SequenceVersions[0].Cases[1].Name = "Pay"; }), unreadable,
            "The test sequence number 1 of the file runs a test case that the file doesn't hold."},
           {"a label colour that is no colour", changed([](auto& f) { f.Project.EditLabels()[1].Color = "00ff\">"; }),
            unreadable, "A label colour is six hexadecimal digits."},
           {"a label colour with a leading #", changed([](auto& f) { f.Project.EditLabels()[0].Color = "#ff0000"; }),
            unreadable, "A label colour is six hexadecimal digits."},
           {"a SUT version under another name", changed([](auto& f) { f.Project.EditVersions()["2.0"].Name = "3.0"; }),
            unreadable, noExport},
           {"a role under another name",
            changed([](auto& f) { f.Project.EditRoles()[project::RoleName("Tester")].Name = project::RoleName("Owner"); }),
            unreadable, noExport},
           {"a SUT version without a name",
            changed([](auto& f) { f.Project.EditVersions()[""] = domain::project::Version{"", {}}; }), unreadable,
            noExport},
           {"a variant without a name",
            changed([](auto& f) { f.Project.EditVersions()["2.0"].Variants.push_back(domain::project::Variant{" "}); }),
            unreadable, noExport},
           {"a negative duration",
            changed([](auto& f) { f.Cases[0].TestCaseVersions[0].Duration = domain::duration::Duration(-1); }),
            "Invalid Test Duration", ""},
           {"a duration as a text", replace(good, R"("Duration": 3723000000000)", R"("Duration": "1h")"), unreadable,
            noExport},
           {"a duration beyond 64 bits",
            replace(good, R"("Duration": 3723000000000)", R"("hours": 2147483647, "Duration": 9223372036854775807)"),
            unreadable, noExport},
           {"hours as a fraction", replace(good, R"("Duration": 3723000000000)", R"("hours": 1.5)"), unreadable,
            noExport},
           {"a case's step beyond the cap",
            changed([&](auto& f) { f.Cases[0].TestCaseVersions[0].Steps[1].ExpectedResult = longer; }), "Text too long",
            "The expected result of step 2 of the test case number 1 of the file is too long: it holds 65537 bytes",
            413},
           {"a sequence's precondition beyond the cap",
            changed([&](auto& f) { f.Sequences[0].SequenceVersions[0].Preconditions[0].Content = longer; }),
            "Text too long", "Precondition 1 of the test sequence number 1 of the file is too long", 413},
           {"a label description beyond its cap",
            changed([](auto& f) { f.Project.EditLabels()[1].Description = std::string(257, 'd'); }), "Text too long",
            "The description of label 2 is too long: it holds 257 bytes, and a label description may hold at most 256.",
            413},
           {"a role name beyond its length",
            changed([](auto& f) {
              // The long name is used for both the key and the role, because a role stored under
              // another name is a fault of its own. With 65 bytes it is one over the limit.
              const project::RoleName longName(std::string(65, 'r'));
              f.Project.EditRoles()[longName] = project::Role{longName, {}};
            }),
            unreadable, "A role name of the file is longer than 64 bytes."},
           {"a case of too many steps",
            changed([](auto& f) { f.Cases[1].TestCaseVersions[0].Steps.assign(1001, test::Step{"Do", "Done", 1}); }),
            "Test too large", "The test case number 2 of the file has 1001 steps, and a version may have at most 1000.",
            413},
           {"a sequence of too many cases",
            changed([](auto& f) {
              auto& listed = f.Sequences[0].SequenceVersions[0].Cases;
              listed.assign(101, listed[0]);
            }),
            "Test too large", "The test sequence number 1 of the file lists 101 test cases", 413},
       }) {
    SCOPED_TRACE(row.what);
    const std::string name = "Faulty " + std::to_string(++n);
    const auto out = import(name, row.file);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    // An assertion is needed here, as the lines below read through page and it is empty if the
    // body is no error page.
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, row.title);
    // Only the beginning is compared, so a row may leave out the end of a long message. An empty
    // message matches any text, which leaves the title to tell the fault.
    EXPECT_EQ(page->message.substr(0, row.message.size()), row.message);
    EXPECT_FALSE(stored(name));
    EXPECT_FALSE(out.answer.headers.Get("newName"));

    // The same name is used again on purpose: had the refused import stored the project, this one
    // would fail as a name already taken.
    const auto retry = import(name, good);
    EXPECT_EQ(retry.answer.status, 200) << retry.answer.body;
    EXPECT_EQ(site_.site().Stores().cases.List(ofOlivia(name)).size(), 2u);
  }
}

TEST_F(ProjectCreation, DurationsReadInEitherForm) {
  const std::string good = json::EncodeProjectFile(shopFile());
  // This is the duration of the newer Login version, 1 h 2 min 3 s in nanoseconds. Logout and the
  // older version have other durations, so the search finds the intended one.
  const std::string from = R"("Duration": 3723000000000)";
  std::string editing = good;
  // The three parts take the place of the Duration field, so the file holds the duration in one
  // form only. If the text were not found, replace would throw and fail the test rather than
  // import the file unchanged.
  editing.replace(editing.find(from), from.size(), R"("hours": 2, "minutes": 5, "seconds": 7)");
  const auto out = import("Edited durations", editing);
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  const auto login = site_.site().Stores().cases.Get(domain::id::TestID(ofOlivia("Edited durations"), "Login", true));
  ASSERT_TRUE(login);
  // The new duration differs from that of the shop file in all three parts, so a value left over
  // from the original would not pass.
  EXPECT_EQ(login->TestCaseVersions.at(0).Duration, domain::duration::NewDuration(2, 5, 7));
}

}  // namespace
}  // namespace vrn::web::handler::creation
