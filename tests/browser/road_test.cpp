// The whole road of a new team in headless Chromium (road.mjs), against vrn
// itself started on an empty data directory: the first account, the project,
// its tests, the runs, the results, the printouts, the export and import and
// the CI endpoint, with the refusals on the way. Afterwards the stores and
// the downloaded PDF must hold what the pages showed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browser_site.h"
#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/tasks.h"
#include "store/users.h"

namespace vrn::tests::browser {
namespace {

namespace fs = std::filesystem;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;

// The text after "<key>: " on a line of the script's output.
std::string printed(const std::string& out, const std::string& key) {
  const std::string start = key + ": ";
  const std::size_t at = out.find("\n" + start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + 1 + start.size();
  return out.substr(from, out.find('\n', from) - from);
}

// The text of each page of the PDF as pdftotext reads it.
std::vector<std::string> pdfPages(const std::string& file) {
  platform::testutil::Process pdftotext(OnPath("pdftotext")->string(), {file, "-"});
  EXPECT_EQ(pdftotext.Wait(std::chrono::seconds(20)), 0) << pdftotext.Stderr();
  std::vector<std::string> pages;
  std::istringstream text(pdftotext.Stdout());
  for (std::string page; std::getline(text, page, '\f');) {
    if (!page.empty() && page != "\n") pages.push_back(page);
  }
  return pages;
}

std::vector<std::string> caseNames(const ProjectID& project) {
  std::vector<std::string> names;
  for (const auto& c : store::CasesSQL(store::engine()).List(project)) names.push_back(c.Name);
  return names;
}

TEST(Browser, TheWholeRoadOfANewTeam) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  ASSERT_TRUE(OnPath("pdftotext")) << "pdftotext reads the protocol back: scripts/install.sh installs poppler-utils";
  Site site(Site::Fresh);
  ASSERT_TRUE(site.Start()) << site.Log();
  ASSERT_TRUE(fs::exists(site.Base() / "data" / "vrn.db")) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "road";
  fs::remove_all(shots);
  fs::create_directories(shots);
  const ScriptRun run = RunScript("road.mjs", {site.URL(), shots.string()});
  ASSERT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  ASSERT_NE(run.out.find("walked the whole road"), std::string::npos) << run.out;

  store::InitializeDatabase(site.Base() / "data", site.Base());
  const store::UsersSQL users(store::engine());
  ASSERT_TRUE(users.Get(ActorID("ada")));
  EXPECT_TRUE(users.Get(ActorID("ada"))->IsAdmin);
  for (const std::string name : {"maria", "tom"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(users.Get(ActorID(name)));
    EXPECT_FALSE(users.Get(ActorID(name))->IsAdmin);
  }

  // The runs closed both of tom's tasks.
  const auto tasks = store::TaskSQL(store::engine()).Get("tom").Tasks;
  EXPECT_EQ(tasks.size(), 2u);
  for (const auto& task : tasks) EXPECT_TRUE(task.Done) << task.Reference.ID;

  const ProjectID shop(ActorID("maria"), "Web shop");
  const store::ProtocolsSQL protocols(store::engine());
  const auto search = protocols.GetCaseExecutionProtocols(TestID(shop, "Search the catalogue", true));
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0].Result, test::Fail);
  EXPECT_EQ(search[0].UserName, "Tom Tester");
  ASSERT_EQ(search[0].StepProtocols.size(), 2u);
  EXPECT_EQ(search[0].StepProtocols[1].Result, test::Fail);
  const auto buying = protocols.GetSequenceExecutionProtocols(TestID(shop, "Buying", false));
  ASSERT_EQ(buying.size(), 1u);
  EXPECT_EQ(buying[0].Result, test::Pass);
  EXPECT_EQ(buying[0].CaseExecutionProtocols.size(), 2u);
  // The pasted screenshot is a file of the project's uploads.
  EXPECT_NE(search[0].StepProtocols[1].ObservedBehavior.find("](/data/projects/maria/Web%20shop/uploads/"),
            std::string::npos)
      << search[0].StepProtocols[1].ObservedBehavior;
  EXPECT_FALSE(fs::is_empty(site.Base() / "data" / "projects" / "maria" / "Web shop" / "uploads"));

  // The PDFs as the pages downloaded them, page by page: the case run with
  // the failed step, and the sequence run, each of its cases on a page of
  // its own.
  // The case run's PDF holds the pasted screenshot itself, not a note that
  // it was left out.
  struct Pdf {
    std::string key;
    std::vector<std::vector<std::string>> pages;
    int images;
  };
  for (const auto& [key, pages, images] : std::vector<Pdf>{
           {"pdf",
            {{"Search the catalogue", "Fail", "Tom Tester", "2.0", "No desk shows; the list stays empty.",
              "The desk is missing from the index"}},
            1},
           {"sequence pdf",
            {{"Buying", "Pass", "Tom Tester"}, {"Sign in", "Signs in and out"}, {"Pay by card", "Paid"}},
            0},
       }) {
    SCOPED_TRACE(key);
    const std::string file = printed(run.out, key);
    ASSERT_FALSE(file.empty()) << run.out;
    const std::vector<std::string> shown = pdfPages(file);
    ASSERT_EQ(shown.size(), pages.size()) << file;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      for (const std::string& want : pages[i]) {
        EXPECT_NE(shown[i].find(want), std::string::npos) << want << " is missing from page " << i + 1 << ":\n" << shown[i];
      }
      EXPECT_EQ(shown[i].find("Image not included"), std::string::npos) << shown[i];
    }
    platform::testutil::Process list(OnPath("pdfimages")->string(), {"-list", file});
    ASSERT_EQ(list.Wait(std::chrono::seconds(20)), 0) << list.Stderr();
    EXPECT_EQ(platform::testutil::ImagesListed(list.Stdout()), images) << list.Stdout();
  }

  const store::ProjectsSQL projects(store::engine());
  const ProjectID copy(ActorID("maria"), "Web shop copy");
  ASSERT_TRUE(projects.Get(copy));
  EXPECT_EQ(projects.Get(copy)->Versions(), projects.Get(shop)->Versions());
  EXPECT_EQ(caseNames(copy), caseNames(shop));
  const auto copied = store::SequencesSQL(store::engine()).Get(TestID(copy, "Buying", false));
  ASSERT_TRUE(copied);
  std::vector<std::string> inOrder;
  for (const auto& c : copied->SequenceVersions.at(0).Cases) inOrder.push_back(c.Name);
  EXPECT_EQ(inOrder, (std::vector<std::string>{"Sign in", "Pay by card"}));

  // The form from another site changed nothing; the token stayed the one the build script used.
  EXPECT_EQ(projects.Get(shop)->Description, "The shop's web front end");
  EXPECT_EQ(projects.Get(shop)->Visibility, domain::visibility::Private);
  EXPECT_EQ(projects.Get(shop)->Token, printed(run.out, "token"));
}

}  // namespace
}  // namespace vrn::tests::browser
