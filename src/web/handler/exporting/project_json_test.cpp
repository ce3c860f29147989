// The project download through the real route table, on a real database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/http/spool.h"
#include "web/handler/json/records.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::exporting {
namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using platform::timeutil::Time;

Time at(int hour, int minute) { return Time::FromCivil(2026, 3, 14, hour, minute, 0); }

// alice's public project Tiny, made at 9:00: the SUT version 1.0 (linux,
// mac), the label ui, the one role Tester, no members; the case Login in
// one version of 9:30 and no sequence.
void addTiny(handlertest::Site& site) {
  site.AddUser("alice", "pw");
  project::Project p = project::NewProject("Tiny", ActorID("alice"), "A <tiny> & small shop", domain::visibility::Public);
  p.CreationDate = at(9, 0);
  p.EditVersions() = {{"1.0", project::Version{"1.0", {{"linux"}, {"mac"}}}}};
  p.EditLabels() = {{"ui", "User interface", "ff0000"}};
  project::Permissions tester;
  tester.DisplayProject = true;
  tester.Execute = true;
  p.EditRoles() = {{project::RoleName("Tester"), project::Role{project::RoleName("Tester"), tester}}};
  site.AddProject(p);

  test::Case login;
  login.Name = "Login";
  login.Project = p.ID();
  login.Labels = {{"ui", "", ""}};
  test::CaseVersion v = test::NewTestCaseVersion(1, false, "first", "Sign <in>", {{0, 0, "signed out"}},
                                                 {{"1.0", project::Version{"1.0", {{"linux"}}}}},
                                                 domain::duration::NewDuration(1, 2, 3), login.ID());
  v.CreationDate = at(9, 30);
  v.Steps = {{"Open", "Form", 1}};
  login.TestCaseVersions = {v};
  site.AddCase(login);
}

class Export : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // A visitor's download.
  handlertest::Outcome download(const std::string& target) { return site_.Serve("POST", target, handlertest::Form()); }

  handlertest::Site site_;
};

TEST_F(Export, WritesTheProjectFileIndentedWithTabs) {
  addTiny(site_);
  const auto out = download("/alice/Tiny/settings/project/export");
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("Content-Type").value_or(""), "application/json");
  EXPECT_EQ(out.answer.headers.Get("Content-Disposition").value_or(""),
            "attachment; filename=\"Tiny-VRN_Project.json\"; filename*=UTF-8''Tiny-VRN_Project.json");
  EXPECT_EQ(out.answer.body, R"GOLDEN({
	"Project": {
		"Name": "Tiny",
		"Description": "A \u003ctiny\u003e \u0026 small shop",
		"Image": "static/img/placeholder.svg",
		"Visibility": 1,
		"CreationDate": "2026-03-14T09:00:00Z",
		"Owner": "alice",
		"Token": "",
		"Versions": {
			"1.0": {
				"Name": "1.0",
				"Variants": [
					{
						"Name": "linux"
					},
					{
						"Name": "mac"
					}
				]
			}
		},
		"Labels": [
			{
				"Name": "ui",
				"Description": "User interface",
				"Color": "ff0000"
			}
		],
		"UserMembers": {},
		"Roles": {
			"Tester": {
				"Name": "Tester",
				"Permissions": {
					"DisplayProject": true,
					"Execute": true,
					"CreateCase": false,
					"EditCase": false,
					"DeleteCase": false,
					"DuplicateCase": false,
					"AssignCase": false,
					"CreateSequence": false,
					"EditSequence": false,
					"DeleteSequence": false,
					"DuplicateSequence": false,
					"AssignSequence": false,
					"EditMembers": false,
					"EditProject": false,
					"DeleteProject": false,
					"EditPermissions": false
				}
			}
		}
	},
	"Cases": [
		{
			"Id": 1,
			"ProjectID": 1,
			"Name": "Login",
			"Project": {
				"ActorID": "alice"
			},
			"Labels": [
				{
					"Name": "ui",
					"Description": "User interface",
					"Color": "ff0000"
				}
			],
			"TestCaseVersions": [
				{
					"VersionNr": 1,
					"Message": "first",
					"IsMinor": false,
					"Description": "Sign \u003cin\u003e",
					"Preconditions": [
						{
							"Id": 1,
							"TestVersion": 1,
							"Content": "signed out"
						}
					],
					"Versions": {
						"1.0": {
							"Name": "1.0",
							"Variants": [
								{
									"Name": "linux"
								}
							]
						}
					},
					"Duration": {
						"Duration": 3723000000000
					},
					"Steps": [
						{
							"Action": "Open",
							"ExpectedResult": "Form",
							"Index": 1
						}
					],
					"CreationDate": "2026-03-14T09:30:00Z",
					"Case": {
						"ActorID": "alice"
					}
				}
			]
		}
	],
	"Sequences": null
})GOLDEN");
}

TEST_F(Export, AProjectWithoutTestsHasNullLists) {
  site_.AddUser("alice", "pw");
  site_.AddProject(project::NewProject("Empty", ActorID("alice"), "", domain::visibility::Public));
  const auto out = download("/alice/Empty/settings/project/export");
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  EXPECT_NE(out.answer.body.find("\n\t\"Cases\": null,\n\t\"Sequences\": null\n}"), std::string::npos)
      << out.answer.body;
}

// The download name is the project's, quoted and without control bytes,
// and in full in the extended form.
TEST_F(Export, TheDownloadIsNamedAfterTheProject) {
  site_.AddUser("alice", "pw");
  site_.AddProject(project::NewProject("Shop, \"big\"\r\n1.0", ActorID("alice"), "", domain::visibility::Public));
  const auto out = download("/alice/Shop%2C%20%22big%22%0D%0A1.0/settings/project/export");
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("Content-Disposition").value_or(""),
            "attachment; filename=\"Shop, _big_1.0-VRN_Project.json\"; "
            "filename*=UTF-8''Shop%2C%20%22big%221.0-VRN_Project.json");
}

// Whoever may display the project may download it, a visitor of a public
// project too; the token is never in the file.
TEST(ExportAccess, ByRoleAndVisibilityAndNeverWithTheToken) {
  handlertest::writes::WritesSite site;
  for (const auto& [user, name, status] : handlertest::ProjectReadAccess()) {
    SCOPED_TRACE((user.empty() ? std::string("a visitor") : user) + " in " + name);
    const auto out = site.form(user, "POST", "/olivia/" + name + "/settings/project/export", "");
    EXPECT_EQ(out.answer.status, status) << out.answer.body;
    if (status != 200) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "Unauthorized");
      EXPECT_FALSE(out.answer.headers.Get("Content-Disposition"));
      continue;
    }
    const auto stored = site.site().Stores().projects.Get(handlertest::writes::projectID(name));
    ASSERT_TRUE(stored);
    ASSERT_FALSE(stored->Token.empty());
    EXPECT_EQ(out.answer.body.find(stored->Token), std::string::npos);
    EXPECT_NE(out.answer.body.find("\"Token\": \"\","), std::string::npos);
    EXPECT_NE(out.answer.body.find("\"Name\": \"Login\""), std::string::npos);
  }
}

// Tiny with 230 cases more, several pages of them and far more than a
// streamed answer holds in memory: texts to escape, and every 50th case
// without versions.
void addLongCases(handlertest::Site& site) {
  const ProjectID tiny{ActorID("alice"), "Tiny"};
  for (int i = 0; i < 230; ++i) {
    test::Case c;
    c.Name = "Case " + std::to_string((i * 7) % 230);
    c.Project = tiny;
    if (i % 50 != 3) {
      test::CaseVersion v = test::NewTestCaseVersion(1, false, "first", "Does <" + std::to_string(i) + "> & more",
                                                     {}, {}, domain::duration::NewDuration(0, i, 0), c.ID());
      v.CreationDate = at(10, i % 60);
      v.Steps = {{"Open \"it\"\n", "It opens", 1}, {"Close", "\xff gone", 2}};
      c.TestCaseVersions = {v};
    }
    site.AddCase(c);
  }
}

// A long file goes out in pieces as the tests are read, with the bytes of
// the whole file: pages of cases and sequences, texts to escape, a case
// without versions left out and a sequence without versions kept.
TEST_F(Export, ALongFileIsStreamedWithTheBytesOfTheWhole) {
  addTiny(site_);
  addLongCases(site_);
  const ProjectID tiny{ActorID("alice"), "Tiny"};
  const auto stores = site_.Stores();
  for (int i = 0; i < 45; ++i) {
    test::Sequence s;
    s.Name = "Sequence " + std::to_string(i);
    s.Project = tiny;
    if (i != 7) {
      s.SequenceVersions = {test::NewTestSequenceVersion(1, false, "new", "", {},
                                                         {*stores.cases.Get(domain::id::TestID(tiny, "Login", true))},
                                                         s.ID())};
    }
    site_.AddSequence(s);
  }
  json::ExportJsonProject whole{*stores.projects.Get(tiny), stores.cases.List(tiny), stores.sequences.List(tiny)};
  whole.Project.Token.clear();
  const std::string want = json::EncodeProjectFile(whole);

  const auto out = site_.ServeStreamed("POST", "/alice/Tiny/settings/project/export", handlertest::Form());
  EXPECT_EQ(out.head.status, 200);
  EXPECT_EQ(out.head.headers.Get("Content-Disposition").value_or(""),
            "attachment; filename=\"Tiny-VRN_Project.json\"; filename*=UTF-8''Tiny-VRN_Project.json");
  EXPECT_TRUE(out.spooled);
  EXPECT_EQ(out.body.size(), want.size());
  EXPECT_TRUE(out.body == want) << "differs from byte "
                                << std::mismatch(out.body.begin(), out.body.end(), want.begin(), want.end()).first -
                                       out.body.begin();
}

// The spools of long downloads count for their client: a signed-in user's
// for the account, a visitor's for the address. A download beyond its
// client's share is 503 with Retry-After, and the one to a signed-in user
// is kept by no cache, as every answer to them; another client's share
// stays its own. The permission comes first: a project the caller may not
// see, or its list, is answered as ever, whatever the caller's spools.
TEST_F(Export, ADownloadBeyondItsClientsShareOfSpoolsIsRefused) {
  addTiny(site_);
  addLongCases(site_);
  site_.AddUser("bob", "pw");
  site_.AddProject(project::NewProject("Hidden", ActorID("alice"), "", domain::visibility::Private));
  const auto as = [&](const std::string& user) {
    platform::http::Headers h = handlertest::Form();
    if (!user.empty()) h.Set("Cookie", site_.SignIn(user, "pw").Get("Cookie").value_or(""));
    return h;
  };
  const auto hidden = site_.ServeStreamed("POST", "/alice/Hidden/settings/project/export", as("bob")).head.status;
  ASSERT_NE(hidden, 200);

  platform::http::SpoolLimits limits({}, {.perAnswer = std::size_t{1} << 30, .perKey = 1});
  struct Case {
    std::string user, taken;  // the caller, and whose one spool is taken
    std::string project;
    int status;
    std::optional<std::string> cacheControl;
  };
  for (const auto& c : std::vector<Case>{
           {"alice", "user alice", "Tiny", 503, "no-store"},
           {"", "user alice", "Tiny", 200, std::nullopt},
           {"", "127.0.0.1", "Tiny", 503, std::nullopt},
           {"alice", "127.0.0.1", "Tiny", 200, "no-store"},
           {"bob", "user bob", "Hidden", hidden, "no-store"},
       }) {
    SCOPED_TRACE((c.user.empty() ? "a visitor" : c.user) + " while " + c.taken + " spools");
    platform::http::Spool taken(limits, "10.0.0.9");
    ASSERT_TRUE(taken.Begin(c.taken));
    const auto out = site_.ServeStreamed("POST", "/alice/" + c.project + "/settings/project/export", as(c.user), limits);
    EXPECT_EQ(out.head.status, c.status);
    EXPECT_EQ(out.head.headers.Get("Cache-Control"), c.cacheControl);
    EXPECT_EQ(out.head.headers.Get("Retry-After"), c.status == 503 ? std::optional<std::string>("5") : std::nullopt);
    EXPECT_EQ(out.spooled, c.status == 200);
  }

  // Nor is a list of it, which no count bounds.
  platform::http::Spool taken(limits, "10.0.0.9");
  ASSERT_TRUE(taken.Begin("127.0.0.1"));
  const auto list = site_.ServeStreamed("GET", "/alice/Hidden/protocols/testcases/", {}, limits);
  EXPECT_EQ(list.head.status, site_.Serve("GET", "/alice/Hidden/protocols/testcases/").answer.status);
  EXPECT_NE(list.head.status, 200);
}

// A list that cannot be read fails the download: no file stands in for it.
TEST_F(Export, AFailingReadIsNoFile) {
  addTiny(site_);
  for (const char* table : {"test_cases", "test_sequences"}) {
    SCOPED_TRACE(table);
    site_.Database().Engine().Exec(std::string("ALTER TABLE ") + table + " RENAME TO away");
    const auto out = download("/alice/Tiny/settings/project/export");
    site_.Database().Engine().Exec(std::string("ALTER TABLE away RENAME TO ") + table);
    EXPECT_EQ(out.answer.status, 500);
    EXPECT_EQ(handlertest::PageTitle(out.answer), "Not yet recognized error!");
    EXPECT_FALSE(out.answer.headers.Get("Content-Disposition"));
  }
}

// A read that fails once much of the file is written (the sequences, after
// the project and every case went into the spool) is answered as any
// failure: nothing of the file goes out, and nothing of it with the page.
TEST_F(Export, AReadThatFailsMidwayIsNoFile) {
  addTiny(site_);
  addLongCases(site_);
  site_.Database().Engine().Exec("ALTER TABLE test_sequences RENAME TO away");
  const auto out = site_.ServeStreamed("POST", "/alice/Tiny/settings/project/export", handlertest::Form());
  site_.Database().Engine().Exec("ALTER TABLE away RENAME TO test_sequences");
  EXPECT_EQ(out.head.status, 500);
  EXPECT_EQ(handlertest::PageTitle(out.head), "Not yet recognized error!");
  EXPECT_FALSE(out.head.headers.Get("Content-Disposition"));
  EXPECT_FALSE(out.spooled);
  EXPECT_EQ(out.body.find("Case 1"), std::string::npos);
  EXPECT_NE(out.log.find("no such table: test_sequences"), std::string::npos) << out.log.substr(0, 2000);
}

}  // namespace
}  // namespace vrn::web::handler::exporting
