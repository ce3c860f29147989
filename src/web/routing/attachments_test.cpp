/*
 * Checks which images a protocol's PDF can obtain and what reason is given for the rest. Uploads
 * are real files in a temporary working directory; remote images come from a local server that the
 * test starts with a fixed reply. outcomeOf folds the result or the exception into one string, so
 * each table row pairs a target or content type with the exact text expected. The project is built
 * in memory by shop(), and its owner and name must match the folders that the upload test creates.
 */
#include "web/routing/attachments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"

namespace vrn::web::routing {
namespace {

namespace fs = std::filesystem;
using handler::printing::Attachment;
using handler::printing::UnavailableAttachment;
using platform::pdf::ImageType;

// What the source gave for the target: the image's type and bytes, or why
// there is none.
std::string outcomeOf(const AttachmentsAdapter& source, const std::string& target,
                      const domain::project::Project& project) {
  // Only UnavailableAttachment is caught; another exception type escapes and fails the test, which
  // also checks that the adapter translates its errors.
  try {
    const Attachment a = source.Fetch(target, project);
    const char* type = a.type == ImageType::PNG ? "png" : a.type == ImageType::JPEG ? "jpeg" : "gif";
    return std::string(type) + " " + a.bytes;
  } catch (const UnavailableAttachment& e) {
    return std::string("unavailable: ") + e.what();
  }
}

// Owner alice and name Shop are what make data/projects/alice/Shop/uploads the project's own
// folder in the test below.
domain::project::Project shop() {
  return domain::project::NewProject("Shop", domain::id::ActorID("alice"), "", domain::visibility::Public);
}

// Uploads are files below the working directory, as in the server.
class UploadedImages : public testing::Test {
 protected:
  // Members are built before this body runs, so before_ holds the old directory by the time the
  // working directory changes.
  UploadedImages() : before_(fs::current_path()) { fs::current_path(dir_.Path()); }
  // The body runs before dir_ is destroyed, so the process has already left the temporary
  // directory when that happens.
  ~UploadedImages() override { fs::current_path(before_); }

 private:
  platform::testutil::TempDir dir_;
  fs::path before_;
};

TEST_F(UploadedImages, AreReadFromTheProjectsOwnFolderOnly) {
  const std::string shopUploads = "data/projects/alice/Shop/uploads/";
  fs::create_directories(shopUploads);
  fs::create_directories("data/projects/alice/Vault/uploads");
  // The contents are short words and not real images: the type comes from the name alone, and the
  // bytes must come back unchanged. The file in Vault does exist, so a refusal for it cannot be
  // put down to a missing file.
  for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
           {shopUploads + "1_shot.png", "PNG"},
           {shopUploads + "2_a photo.JPG", "JPEG"},
           {shopUploads + "3_anim.gif", "GIF"},
           {shopUploads + "4_notes.txt", "text"},
           {"data/projects/alice/Vault/uploads/1_secret.png", "secret"},
       }) {
    std::ofstream(file, std::ios::binary) << content;
  }
  const AttachmentsAdapter source("data", false);
  // The rows with ".." and "%2e%2e" name the same Vault file once decoded and must be refused
  // alike. The row with two slashes loses only one, which leaves an absolute path that is refused
  // although the upload is there.
  for (const auto& [target, want] : std::vector<std::pair<std::string, std::string>>{
           {"/data/projects/alice/Shop/uploads/1_shot.png", "png PNG"},
           // The pages write an upload's path percent-encoded.
           {"/data/projects/alice/Shop/uploads/2_a%20photo.JPG", "jpeg JPEG"},
           {"/data/projects/alice/Shop/uploads/3_anim.gif", "gif GIF"},
           {"/data/projects/alice/Shop/uploads/4_notes.txt", "unavailable: not an image"},
           {"/data/projects/alice/Shop/uploads/9_gone.png", "unavailable: no such upload"},
           {"/data/projects/alice/Vault/uploads/1_secret.png", "unavailable: not among the project's uploads"},
           {"/data/projects/alice/Shop/uploads/../../Vault/uploads/1_secret.png",
            "unavailable: not among the project's uploads"},
           {"/data/projects/alice/Shop/uploads/%2e%2e/%2e%2e/Vault/uploads/1_secret.png",
            "unavailable: not among the project's uploads"},
           {"//data/projects/alice/Shop/uploads/1_shot.png", "unavailable: not among the project's uploads"},
       }) {
    SCOPED_TRACE(target);
    EXPECT_EQ(outcomeOf(source, target, shop()), want);
  }
}

TEST(RemoteImages, AreFetchedOnlyWhenAllowedAndOnlyAsImages) {
  // Content-Length has to equal the size of the body, here 3 for "PNG"; the replies below carry 4
  // for "body".
  const std::string png = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG";
  {
    platform::testutil::OneShotServer server(png);
    EXPECT_EQ(outcomeOf(AttachmentsAdapter("data", false), server.Url("/x.png"), shop()),
              "unavailable: images from other servers are not fetched");
    // Allowed, the route table's source reaches only public servers.
    EXPECT_EQ(outcomeOf(AttachmentsAdapter("data", true), server.Url("/x.png"), shop()),
              "unavailable: the server is not at a public address");
    // An empty request shows that both refusals came before anything was sent to the server.
    EXPECT_EQ(server.Request(), "");
  }
  // The address ends in .png in each row, so the jpeg and gif results show that the header decides
  // the type and not the name. The second row covers upper case and a parameter after the
  // semicolon.
  for (const auto& [type, want] : std::vector<std::pair<std::string, std::string>>{
           {"image/png", "png body"},
           {"IMAGE/JPEG; charset=binary", "jpeg body"},
           {"image/jpg", "jpeg body"},
           {"image/gif", "gif body"},
           {"image/webp", "unavailable: the server sent no PNG, JPEG or GIF image"},
           {"text/html", "unavailable: the server sent no PNG, JPEG or GIF image"},
       }) {
    SCOPED_TRACE(type);
    // Each round needs its own server, since one serves a single reply.
    platform::testutil::OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                             "\r\nContent-Length: 4\r\n\r\nbody");
    // Peers::Any is needed because the test's server is not at a public address; the default would
    // refuse it, as shown above.
    const AttachmentsAdapter anyPeer("data", true, {}, platform::fetch::Peers::Any);
    EXPECT_EQ(outcomeOf(anyPeer, server.Url("/x.png"), shop()), want);
  }
  // The reply has no Content-Type, yet the expected reason is the status: the fetch fails on the
  // 404 before the adapter looks at the type.
  platform::testutil::OneShotServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(outcomeOf(AttachmentsAdapter("data", true, {}, platform::fetch::Peers::Any), missing.Url("/x.png"), shop()),
            "unavailable: the server answered 404");
}

}  // namespace
}  // namespace vrn::web::routing
