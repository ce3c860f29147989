/*
 * Calls the ProjectFiles handler directly, without the router, over a temporary folder and two
 * fake stores. The fixture's handler shares the fakes from its construction on, so the projects
 * that SetUp adds afterwards are visible to it. The tests ask through get, which puts the user
 * into the request in place of the Auth filter, and check the status and, where it matters, the
 * body and headers. They cover who gets a file, how browsers may treat it, links that lead out of
 * a project, caching, and missing files.
 */
#include "web/routing/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"
#include "store/storeuploads/storeuploads.h"
#include "web/middleware/keys.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Project;
using domain::user::User;
namespace visibility = domain::visibility;

struct FakeOwners : domain::id::ActorExistenceChecker {
  std::set<std::string> names;
  bool Exists(const ActorID& id) const override { return names.contains(id.Actor()); }
};

// Like the project store, an owner it does not know is an error.
struct FakeProjects : middleware::ProjectStore {
  // Not owned. SetUp points it at the fixture's owners before the first request, because Load
  // reads it each time.
  const FakeOwners* owners;
  std::map<ProjectID, Project> rows;
  // Ignores the viewer and returns even a private project to a visitor, so a refusal in these
  // tests has to come from the handler's own permission check.
  std::optional<Project> Load(const ProjectID& id, const domain::user::User*) const override {
    // Nothing in get catches this, so a handler that loaded the project before asking for the
    // owner would fail the "dave" row with an exception instead of a 404.
    if (!owners->Exists(ActorID(id.Owner()))) throw std::runtime_error("no owner with name " + id.Owner());
    const auto it = rows.find(id);
    return it == rows.end() ? std::nullopt : std::optional(it->second);
  }
};

// The PNG signature and some text, no real image. The hex escape "\x89" ends before "P" because P
// is no hex digit; a letter from A to F there would be read into it.
constexpr char kPNG[] = "\x89PNG\r\n\x1a\n-image-";

// alice owns the public Shop, "release 1.2", the internal Intranet and the
// private Vault, where bob is a tester. The owner "" (a name only the database could hold) owns a
// public project "alice", whose folder path would read alice's own folders
// if empty segments were skipped.
class ProjectFilesTest : public testing::Test {
 protected:
  // carol exists but has no project and no role, which makes her the signed-in outsider. dave is
  // left out on purpose: he is the unknown owner.
  void SetUp() override {
    owners_->names = {"alice", "bob", "carol", ""};
    projects_->owners = owners_.get();
    add("alice", "Shop", visibility::Public);
    add("alice", "release 1.2", visibility::Public);
    // add returns the stored row itself, so bob becomes a member of the project that Load will
    // find and not of a copy.
    add("alice", "Vault", visibility::Private).AddMember(ActorID("bob"), domain::project::RoleName("Tester"));
    add("alice", "Intranet", visibility::Internal);
    add("", "alice", visibility::Public);
    // "release 1-2" is the folder of the project "release 1.2". It is written out here instead of
    // calling Escape, so a change of the escaping shows as a failing row.
    for (const char* file : {"Shop/projectimage/image.png", "Shop/uploads/3_shot.webp", "Vault/uploads/1_shot.png",
                             "release 1-2/uploads/2_a.gif", "Intranet/uploads/1_plan.png"}) {
      root_.Write(std::string("alice/") + file, kPNG);
    }
    root_.Write("alice/Shop/uploads/1_page.html", "<script>alert(document.cookie)</script>");
    root_.Write("alice/Shop/uploads/2_draw.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script/></svg>");
  }

  // Stores the project under its owner and name and returns a reference to the row. The reference
  // stays valid when more projects are added, since a std::map does not move its elements.
  Project& add(const std::string& owner, const std::string& name, visibility::Visibility vis) {
    auto& p = projects_->rows[ProjectID(ActorID(owner), name)];
    p = domain::project::NewProject(name, ActorID(owner), "", vis);
    // Makes the stored name the same as the one in the row's key.
    p.Name = name;
    return p;
  }

  // The answer to GET path for the signed-in user ("" for a visitor), as
  // the Auth filter leaves the request.
  platform::http::Result get(const std::string& user, const std::string& path) {
    platform::http::Request r("GET", path);
    // Stays null for a visitor but is put into the request all the same, so the handler finds an
    // entry that holds no user and takes the viewer as null.
    middleware::UserEntry entry;
    if (!user.empty()) {
      entry = std::make_shared<User>();
      entry->Name = user;
    }
    middleware::AddToContext(r, middleware::UserKey(), entry);
    platform::http::Answer a;
    files_(a, r);
    return a.Finished();
  }

  platform::testutil::TempDir root_;
  std::shared_ptr<FakeOwners> owners_ = std::make_shared<FakeOwners>();
  std::shared_ptr<FakeProjects> projects_ = std::make_shared<FakeProjects>();
  // Must stay the last member: members are initialised in the order of declaration, and this one
  // reads the three above. The prefix needs its closing slash, or the rest of the path would start
  // with "/", give an empty first segment and end in 404.
  platform::http::Handler files_ = ProjectFiles(root_.Path(), "/data/projects/", owners_, projects_);
};

TEST_F(ProjectFilesTest, OnlyThoseWhoMayDisplayTheProjectGetItsFiles) {
  struct Case {
    std::string user, path;
    int status;  // 404 here is the site's 404 page
  };
  // "alice/Shop" has two segments where the handler needs three, and "alice/Shop/" has an empty
  // third. carol gets the same 404 for the Vault as bob does for a project that does not exist, so
  // the answer does not reveal it.
  for (const auto& [user, path, status] : std::vector<Case>{
           {"", "/data/projects/alice/Shop/projectimage/image.png", 200},
           {"", "/data/projects/alice/release%201-2/uploads/2_a.gif", 200},
           {"", "/data/projects/alice/Vault/uploads/1_shot.png", 404},
           {"carol", "/data/projects/alice/Vault/uploads/1_shot.png", 404},
           {"bob", "/data/projects/alice/Vault/uploads/1_shot.png", 200},
           {"bob", "/data/projects/alice/Nowhere/uploads/1_shot.png", 404},
           {"bob", "/data/projects/dave/Shop/projectimage/image.png", 404},
           // Paths that would let the file server read another folder than the checked one.
           {"", "/data/projects//alice/Vault/uploads/1_shot.png", 404},
           {"", "/data/projects/alice/Shop/../Vault/uploads/1_shot.png", 404},
           {"", "/data/projects/alice/Shop/./uploads/3_shot.webp", 404},
           {"", "/data/projects/./alice/Vault/uploads/1_shot.png", 404},
           // Only the very folder of a name names it.
           {"", "/data/projects/alice/release 1.2/uploads/2_a.gif", 404},
           {"", "/data/projects/alice/Shop", 404},
           {"", "/data/projects/alice/Shop/", 404},
           {"", "/data/projects/", 404},
       }) {
    SCOPED_TRACE(user + " " + path);
    const auto a = get(user, path);
    EXPECT_EQ(a.status, status);
    if (status == 200) {
      EXPECT_EQ(a.body, kPNG);
    } else {
      // The title shows that the refusal is the site's own page and not a bare 404.
      EXPECT_EQ(handlertest::PageTitle(a), "The page you requested doesn&#39;t exist.");
    }
  }
}

TEST_F(ProjectFilesTest, FilesNeverRunAsPagesOfTheSite) {
  struct Case {
    std::string file, type;
    bool attachment;
  };
  // SVG is an image type but can carry script, so it is expected as an attachment like the HTML
  // page.
  for (const auto& [file, type, attachment] : std::vector<Case>{
           {"projectimage/image.png", "image/png", false},
           {"uploads/3_shot.webp", "image/webp", false},
           {"uploads/1_page.html", "text/html; charset=utf-8", true},
           {"uploads/2_draw.svg", "image/svg+xml", true},
       }) {
    SCOPED_TRACE(file);
    const auto a = get("", "/data/projects/alice/Shop/" + file);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers.Get("Content-Type"), type);
    EXPECT_EQ(a.headers.Get("Content-Security-Policy"), "sandbox");
    // Compares the full list of values, so a header sent twice fails as well.
    EXPECT_EQ(a.headers.Values("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
    // For an inline image the header must be missing altogether.
    EXPECT_EQ(a.headers.Get("Content-Disposition"),
              attachment ? std::optional<std::string>("attachment") : std::nullopt);
  }
}

TEST_F(ProjectFilesTest, LinksServeNothingFromOutsideTheProjectsOwnFolder) {
  const std::filesystem::path shop = root_.Path() / "alice" / "Shop";
  // Relative to the link's folder alice/Shop/uploads, so it resolves to
  // alice/Vault/uploads/1_shot.png. That file exists, so a 404 is not due to a dangling link.
  std::filesystem::create_symlink("../../Vault/uploads/1_shot.png", shop / "uploads" / "4_vault.png");
  // Links a whole folder. The request path through it has no ".." segment, so the check of the
  // path lets it pass and only the resolving of links can stop it.
  std::filesystem::create_symlink(root_.Path() / "alice" / "Vault", shop / "uploads" / "vault");
  std::filesystem::create_symlink("../projectimage/image.png", shop / "uploads" / "5_logo.png");
  struct Case {
    std::string user, file;
    int status;
  };
  for (const auto& [user, file, status] : std::vector<Case>{
           {"", "uploads/4_vault.png", 404},
           {"bob", "uploads/4_vault.png", 404},  // even for one who may see both projects
           {"bob", "uploads/vault/uploads/1_shot.png", 404},
           {"", "uploads/5_logo.png", 200},  // a link that stays inside the folder
       }) {
    SCOPED_TRACE(user + " " + file);
    EXPECT_EQ(get(user, "/data/projects/alice/Shop/" + file).status, status);
  }
}

TEST_F(ProjectFilesTest, AnswersThatDependOnWhoAsksAreKeptFromSharedCaches) {
  struct Case {
    std::string user, path;
    int status;
    bool isPrivate;
  };
  // Privacy follows the project's visibility and not the status: a missing file in the public Shop
  // stays cacheable, while a 200 from Intranet does not.
  for (const auto& [user, path, status, isPrivate] : std::vector<Case>{
           {"", "/data/projects/alice/Shop/projectimage/image.png", 200, false},
           {"carol", "/data/projects/alice/Shop/projectimage/image.png", 200, false},  // as a static file
           {"", "/data/projects/alice/Shop/uploads/9_gone.png", 404, false},
           {"carol", "/data/projects/alice/Intranet/uploads/1_plan.png", 200, true},
           {"", "/data/projects/alice/Intranet/uploads/1_plan.png", 404, true},
           {"bob", "/data/projects/alice/Vault/uploads/1_shot.png", 200, true},
           {"carol", "/data/projects/alice/Vault/uploads/1_shot.png", 404, true},
           {"carol", "/data/projects/alice/Nowhere/uploads/1_shot.png", 404, true},  // reads like a refusal
       }) {
    SCOPED_TRACE(user + " " + path);
    const auto a = get(user, path);
    EXPECT_EQ(a.status, status);
    EXPECT_EQ(a.headers.Get("Cache-Control"), isPrivate ? std::optional<std::string>("no-store") : std::nullopt);
    EXPECT_EQ(a.headers.Get("Vary"), isPrivate ? std::optional<std::string>("Cookie") : std::nullopt);
  }
}

TEST_F(ProjectFilesTest, AMissingFileOfAVisibleProjectIsNotFound) {
  EXPECT_EQ(get("", "/data/projects/alice/Shop/uploads/9_gone.png").status, 404);
  // "uploads" is the third segment, so the path is accepted and bob may see the project; the 404
  // is for the folder itself.
  EXPECT_EQ(get("bob", "/data/projects/alice/Vault/uploads").status, 404);  // a folder is never listed
}

}  // namespace
}  // namespace vrn::web::routing
