// A project's files go only to those who may see the project.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server.h"

namespace vrn::server {
namespace {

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
}

}  // namespace
}  // namespace vrn::server
