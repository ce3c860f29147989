// A project's files go only to those who may see the project.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server.h"
#include "store/storeuploads/storeuploads.h"

namespace vrn::server {
namespace {

namespace fs = std::filesystem;
using Uploads = Server;

TEST_F(Uploads, APrivateProjectsFilesGoOnlyToItsMembers) {
  const std::string shot = ProjectFileURL("alice", kVault, "uploads/1_shot.png");
  struct Case {
    std::string who;  // "" for a visitor
    int status;
  };
  for (const auto& [who, status] : std::vector<Case>{{"", 404}, {"carol", 404}, {"bob", 200}}) {
    SCOPED_TRACE(who.empty() ? "visitor" : who);
    std::vector<std::string> headers;
    if (!who.empty()) headers.push_back(SignIn(who));
    const auto a = Send("GET", shot, headers);
    EXPECT_EQ(a.status, status);
    // Refusals too: no cache may hand the answer for one client to another,
    // nor show it once its user has signed out.
    EXPECT_EQ(a.Header("cache-control"), "no-store");
    EXPECT_EQ(a.Header("vary"), "Cookie");
    if (status == 200) {
      EXPECT_EQ(a.body, "\x89PNG\r\n\x1a\nvault shot");
      EXPECT_EQ(a.Header("content-type"), "image/png");
      EXPECT_EQ(a.Header("content-disposition"), "");
      EXPECT_EQ(a.Header("content-security-policy"), "sandbox");
      EXPECT_EQ(a.Header("x-content-type-options"), "nosniff");
    } else {
      EXPECT_EQ(PageTitle(a.body), "The page you requested doesn&#39;t exist.");
      EXPECT_EQ(a.body.find("vault shot"), std::string::npos);
    }
  }
}

TEST_F(Uploads, FilesOtherThanImagesAreAttachments) {
  const auto page = Send("GET", ProjectFileURL("alice", kVault, "uploads/2_page.html"), {SignIn("bob")});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("content-disposition"), "attachment");
  EXPECT_EQ(page.Header("content-security-policy"), "sandbox");

  const auto image = Send("HEAD", ProjectFileURL("alice", "Shop", "projectimage/image.png"));
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.Header("content-type"), "image/png");
  EXPECT_EQ(image.Header("content-disposition"), "");
  EXPECT_EQ(image.Header("cache-control"), "");  // a public project's files are the same for everyone
}

// With a data directory named otherwise the store writes below another
// folder of the base path; the written file's path is still its address.
class UploadsWithAnotherDataDir : public Server {
 protected:
  UploadsWithAnotherDataDir() : Server("store") {}
};

TEST_F(UploadsWithAnotherDataDir, AWrittenFileIsServedAtItsPath) {
  const fs::path before = fs::current_path();
  fs::current_path(Base());  // the store writes below the working directory, as in vrn
  const store::storeuploads::ProjectRef shop{DataDir().string(), "alice", "Shop", ""};
  const std::string image =
      store::storeuploads::WriteProjectImageToFile("data:image/gif;base64,R0lGODlhc2hvcA==", shop);
  const std::string upload = store::storeuploads::WriteUploadToFile("data:text/plain;base64,bm90ZXM=", "notes.txt", shop);
  fs::current_path(before);

  EXPECT_EQ(image, "store/projects/alice/Shop/projectimage/image.gif");
  struct Case {
    std::string path, body;
  };
  for (const auto& [path, body] : std::vector<Case>{{image, "GIF89ashop"}, {upload, "notes"}}) {
    SCOPED_TRACE(path);
    const auto a = Send("GET", "/" + path);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, body);
  }
}

}  // namespace
}  // namespace vrn::server
