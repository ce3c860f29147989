// A project's writes that reach its files as well as its rows: what the
// rows' write does not keep, the files do not keep either.

#include "store/project_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "failure/failure.h"
#include "platform/testutil/testutil.h"
#include "store/projects.h"
#include "store/test_database.h"
#include "store/users.h"

namespace vrn::store {
namespace {

namespace fs = std::filesystem;
using domain::id::ActorID;
using domain::id::ProjectID;

// alice's projects Shop and Blog, each with an upload below the working
// directory, the folder the files go to with the data directory "data".
class ProjectFilesTest : public testing::Test {
 protected:
  ProjectFilesTest() : previous_(fs::current_path()) { fs::current_path(dir_.Path()); }
  ~ProjectFilesTest() override { fs::current_path(previous_); }

  void SetUp() override {
    domain::user::PasswordUser alice;
    static_cast<domain::user::User&>(alice) = domain::user::New("Alice", "alice", "alice@example.org", false);
    alice.Password = "a password";
    UsersSQL(db_.Engine()).Add(alice);
    for (const char* name : {"Shop", "Blog"}) {
      ProjectsSQL(db_.Engine())
          .Add(domain::project::NewProject(name, ActorID("alice"), "", domain::visibility::Public));
      write(std::string("data/projects/alice/") + name + "/uploads/1_run.txt");
    }
  }

  static void write(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "a run";
  }

  store::TestDatabase db_;
  platform::testutil::TempDir dir_;
  fs::path previous_;
  const ProjectFiles files_{db_.Engine(), "data"};
};

TEST_F(ProjectFilesTest, ADeletionTakesTheProjectsFilesAlongAndAFailedOneLeavesThem) {
  files_.Delete(ProjectID(ActorID("alice"), "Shop"));
  EXPECT_FALSE(ProjectsSQL(db_.Engine()).Get(ProjectID(ActorID("alice"), "Shop")));
  EXPECT_FALSE(fs::exists("data/projects/alice/Shop"));
  EXPECT_TRUE(fs::exists("data/projects/alice/Blog/uploads/1_run.txt"));

  // Files of a name whose project is not stored (anymore) stay where they are.
  write("data/projects/alice/Gone/uploads/1_run.txt");
  try {
    files_.Delete(ProjectID(ActorID("alice"), "Gone"));
    ADD_FAILURE() << "deleted a project that is not stored";
  } catch (const std::exception& e) {
    EXPECT_EQ(failure::KindOf(e), failure::Kind::NotFound) << e.what();
  }
  EXPECT_TRUE(fs::exists("data/projects/alice/Gone/uploads/1_run.txt"));
  EXPECT_TRUE(ProjectsSQL(db_.Engine()).Get(ProjectID(ActorID("alice"), "Blog")));
}

// The creation writes its image inside its transaction; one refused for its
// name leaves no image of its own and the files of the stored project as
// they were.
TEST_F(ProjectFilesTest, ACreationRefusedForItsNameLeavesNoImage) {
  auto again = domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public);
  std::vector<domain::test::Case> cases;
  std::vector<domain::test::Sequence> sequences;
  try {
    files_.Create(again, cases, sequences, "data:image/svg+xml;base64,PHN2Zy8+");
    ADD_FAILURE() << "created a project twice";
  } catch (const std::exception& e) {
    EXPECT_EQ(failure::KindOf(e), failure::Kind::NameTaken) << e.what();
  }
  EXPECT_FALSE(fs::exists("data/projects/alice/Shop/projectimage"));
  EXPECT_TRUE(fs::exists("data/projects/alice/Shop/uploads/1_run.txt"));

  auto fresh = domain::project::NewProject("Wiki", ActorID("alice"), "", domain::visibility::Public);
  files_.Create(fresh, cases, sequences, "data:image/svg+xml;base64,PHN2Zy8+");
  EXPECT_TRUE(fs::exists(fresh.Image)) << fresh.Image;
  EXPECT_EQ(ProjectsSQL(db_.Engine()).Get(fresh.ID())->Image, fresh.Image);
}

}  // namespace
}  // namespace vrn::store
