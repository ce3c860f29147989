/*
 * Runs the writers, the reader and the name functions against real files in a temporary directory.
 * The fixture makes that directory the working directory, because the paths under test are
 * relative, and goes back afterwards. Sources are built by dataURL and encode, which has its own
 * Base64 encoder, and results are checked through the returned path, the file's bytes and the set
 * of files that filesBelow finds. Many tests are tables of cases run in one loop, where
 * SCOPED_TRACE names the row that failed. The working directory and the umask belong to the whole
 * process, so these tests cannot share it with others running at the same time.
 */
#include "store/storeuploads/storeuploads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::store::storeuploads {
namespace {

namespace fs = std::filesystem;
using platform::testutil::ReadFile;

// The signature is what the check looks at, so the rest need not be a real image.
const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
// The space after \xe0 ends the escape; a hex digit there would be read as part of it.
const std::string kJPEG = "\xff\xd8\xff\xe0 rest of a jpeg";
const std::string kSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// Base64 with padding. The result starts out as all "=", and a group of n bytes overwrites n + 1
// of its 4 characters: "x" is 0x78, whose first 6 bits give "e" and whose last 2 give "A", so the
// result is "eA==".
std::string encode(std::string_view in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((in.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, in.size() - i);
    uint32_t g = 0;
    // The cast to uint8_t keeps bytes from 0x80 up, such as the first of a PNG, from being
    // sign-extended over the rest of the group. Missing bytes count as 0.
    for (std::size_t k = 0; k < 3; ++k) g = (g << 8) | (k < n ? uint8_t(in[i + k]) : 0u);
    for (std::size_t k = 0; k <= n; ++k) o[k] = a[(g >> (18 - 6 * k)) & 63];
    o += 4;
  }
  return out;
}

// The type goes in unchecked, so that tests can pass ones that must be refused.
std::string dataURL(const std::string& type, const std::string& content) {
  return "data:image/" + type + ";base64," + encode(content);
}

fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions(); }

// The writers work below the working directory, which is the base path.
class UploadsTest : public testing::Test {
 protected:
  UploadsTest() : previous_(fs::current_path()) {
    ::umask(022);  // the usual mask, which leaves the modes asked for as they are
    fs::current_path(base_.Path());
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time base_ goes.
  ~UploadsTest() override { fs::current_path(previous_); }

  // Just the last element of the data directory, "data", shows in the paths. No test writes
  // data/old/image.png, so getting that path back means that the source was taken as no image.
  ProjectRef project(std::string owner = "alice", std::string name = "Web-Shop") {
    return ProjectRef{"/srv/vrn/data", std::move(owner), std::move(name), "data/old/image.png"};
  }
  // A missing folder gives an empty set. Folders are not listed, so an empty result says that
  // there are no files, not that there are no folders.
  std::set<std::string> filesBelow(const fs::path& p) {
    std::set<std::string> out;
    if (!fs::exists(p)) return out;
    for (const auto& e : fs::recursive_directory_iterator(p)) {
      if (e.is_regular_file()) out.insert(e.path().generic_string());
    }
    return out;
  }

  platform::testutil::TempDir base_;
  fs::path previous_;
};

TEST_F(UploadsTest, WritesAnImageBelowTheOwnersProjectFolder) {
  const std::string path = WriteProjectImageToFile(dataURL("png", kPNG), project());
  // The "-" of Web-Shop is escaped to "_-".
  EXPECT_EQ(path, "data/projects/alice/Web_-Shop/projectimage/image.png");
  EXPECT_EQ(ReadFile(path), kPNG);
  EXPECT_EQ(modeOf(path), fs::perms(0640));
  EXPECT_EQ(modeOf("data/projects/alice/Web_-Shop/projectimage"), fs::perms(0750));
  EXPECT_EQ(modeOf("data/projects"), fs::perms(0750));

  // Another type lands beside it; the same type replaces it.
  EXPECT_EQ(WriteProjectImageToFile(dataURL("jpeg", kJPEG), project()),
            "data/projects/alice/Web_-Shop/projectimage/image.jpeg");
  // The added "v2" leaves the signature whole, so the content still passes as PNG but differs from
  // the first image.
  WriteProjectImageToFile(dataURL("png", kPNG + "v2"), project());
  EXPECT_EQ(ReadFile(path), kPNG + "v2");
  EXPECT_TRUE(fs::exists("data/projects/alice/Web_-Shop/projectimage/image.jpeg"));
}

TEST_F(UploadsTest, ImageTypesAndTheirExtensions) {
  struct Case {
    std::string source;
    std::string file;  // empty: refused
  };
  // The webp row gives its length, 16, because the literal holds NULs that would end it early: 4
  // bytes of "RIFF", 4 of size and 8 of "WEBPVP8 ". The bare "RIFF" row is shorter than the 12
  // bytes that the check asks for.
  for (const auto& [source, file] : std::vector<Case>{
           {dataURL("svg+xml", kSVG), "image.svg"},
           {dataURL("svg+xml", "\xef\xbb\xbf\n<?xml version=\"1.0\"?>\n" + kSVG), "image.svg"},
           {dataURL("svg+xml", "GIF89a <svg/>"), ""},  // SVG is markup from the start
           {dataURL("svg+xml", "<html><body>no image</body></html>"), ""},
           {"data:image/png," + encode(kPNG), "image.png"},  // without ";base64" the content is still Base64
           {dataURL("PNG", kPNG), "image.png"},
           {dataURL("gif", "GIF89a..."), "image.gif"},
           {dataURL("webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image.webp"},
           {dataURL("html", "<script>alert(1)</script>"), ""},
           {dataURL("../../x", kPNG), ""},
           {dataURL("png/../../x", kPNG), ""},
           {dataURL("svg+xml/../../evil", kSVG), ""},
           {dataURL("png", kJPEG), ""},      // content that is not what the type says
           {dataURL("jpeg", kSVG), ""},
           {dataURL("webp", "RIFF"), ""},
           {"data:image," + encode(kPNG), ""},  // no type
           {"data:image/png;base64", ""},       // no comma
           {"data:image/png;base64,not base64!", ""},
       }) {
    SCOPED_TRACE(source.substr(0, 40));
    // Clears what the row before wrote; otherwise its file would break the check that a refused
    // source writes nothing.
    fs::remove_all("data");
    if (file.empty()) {
      EXPECT_THROW(WriteProjectImageToFile(source, project()), SourceError);
      EXPECT_TRUE(filesBelow(".").empty());
    } else {
      // The row "PNG" expects image.png: the type is compared without regard to case, and the
      // extension comes from the table.
      EXPECT_EQ(WriteProjectImageToFile(source, project()), "data/projects/alice/Web_-Shop/projectimage/" + file);
    }
  }
}

TEST_F(UploadsTest, ASourceThatIsNoImageKeepsTheCurrentImage) {
  // The last source shows that the prefix is matched by case, unlike the type after it: "DATA:" is
  // taken as no image, and so it is not refused for its empty content.
  for (const std::string source : {"data/old/image.png", "", "data:text/html;base64,PGI+", "DATA:image/png;base64,"}) {
    EXPECT_EQ(WriteProjectImageToFile(source, project()), "data/old/image.png");
  }
  EXPECT_TRUE(filesBelow(".").empty());
}

TEST(Escape, GivesEveryNameItsOwnElementAndTellsItBack) {
  // Names that a simpler escaping would mix up: "a.b" gives "a-b", "a-b" gives "a_-b" and "a_-b"
  // gives "a___-b". The length 3 keeps the NUL in "a\0b".
  const std::vector<std::string> names{"a.b", "a-b", "a_b", "a/b", "a\\b", std::string("a\0b", 3), "a_-b", "a-.b",
                                       "a.-b", "..", "release 1.2", "Web-Shop", ""};
  std::set<std::string> elements;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string e = Escape(name);
    // The length 4 puts the NUL among the characters searched for.
    EXPECT_EQ(e.find_first_of(std::string("./\\\0", 4)), std::string::npos);
    // insert reports false when the element is already there, which would mean that two names
    // share one folder.
    EXPECT_TRUE(elements.insert(e).second) << e;
    EXPECT_EQ(Unescape(e), name);
  }
  EXPECT_EQ(Escape("release 1.2"), "release 1-2");
  // "a_" and "_" end within an escape, and "a_x" has a letter that Escape does not write after
  // "_".
  for (const char* bad : {"a_", "a_x", "_"}) EXPECT_EQ(Unescape(bad), std::nullopt) << bad;
}

TEST_F(UploadsTest, FoldersAreKeyedByOwnerAndProjectAndStayInTheTree) {
  struct Case {
    std::string dataDir, owner, name, folder;
  };
  // In "../../etc" each ".." becomes "--" and each "/" becomes "_s", which gives "--_s--_setc", a
  // single element. The owners "a.b" and "a-b" would share a folder if "-" were not escaped as
  // well.
  for (const auto& [dataDir, owner, name, folder] : std::vector<Case>{
           {"/srv/vrn/data", "alice", "release 1.2", "data/projects/alice/release 1-2"},
           {"/srv/vrn/data", "bob", "release 1.2", "data/projects/bob/release 1-2"},
           {"/srv/store/", "alice", "Shop", "store/projects/alice/Shop"},  // the last element of the data directory
           {"data", "..", "..", "data/projects/--/--"},
           {"/srv/vrn/data", "../../etc", "x/../../y", "data/projects/--_s--_setc/x_s--_s--_sy"},
           {"/srv/vrn/data", "a\\b", std::string("p\0q", 3), "data/projects/a_bb/p_0q"},
           {"/srv/vrn/data", "a.b", "v1-0", "data/projects/a-b/v1_-0"},
           {"/srv/vrn/data", "a-b", "v1.0", "data/projects/a_-b/v1-0"},
           {"/srv/..", "alice", "Shop", "--/projects/alice/Shop"},
       }) {
    SCOPED_TRACE(folder);
    const ProjectRef p{dataDir, owner, name, ""};
    EXPECT_EQ(WriteProjectImageToFile(dataURL("png", kPNG), p), folder + "/projectimage/image.png");
    // "/uploads/" has 9 characters, so the comparison ends before the number and the file's name.
    // "eA==" is "x".
    EXPECT_EQ(WriteUploadToFile("data:text/plain;base64,eA==", "x.txt", p).substr(0, folder.size() + 9),
              folder + "/uploads/");
  }
  // Everything stayed below the base path.
  for (const std::string& f : filesBelow(".")) EXPECT_EQ(f.substr(0, 2), "./") << f;
  // Alice and bob both have a project "release 1.2"; bob's image lies in his own folder.
  EXPECT_EQ(ReadFile("data/projects/bob/release 1-2/projectimage/image.png"), kPNG);
}

TEST_F(UploadsTest, UploadsAreNumberedOnFromTheFilesThere) {
  // The header says png but the content is plain text: uploads are not checked against their type.
  const std::string source = "data:image/png;base64," + encode("first");
  EXPECT_EQ(WriteUploadToFile(source, "screenshot.png", project()),
            "data/projects/alice/Web_-Shop/uploads/1_screenshot.png");
  EXPECT_EQ(ReadFile("data/projects/alice/Web_-Shop/uploads/1_screenshot.png"), "first");
  // Shows that what stands before the comma does not matter.
  EXPECT_EQ(WriteUploadToFile("any header," + encode("second"), "log.txt", project()),
            "data/projects/alice/Web_-Shop/uploads/2_log.txt");
  EXPECT_EQ(WriteUploadToFile(source, "screenshot.png", project()),
            "data/projects/alice/Web_-Shop/uploads/3_screenshot.png");
  // A number taken by a file of the same name is skipped.
  fs::remove("data/projects/alice/Web_-Shop/uploads/2_log.txt");
  // Two files are left, so the search starts at 3, finds 3_screenshot.png taken and goes on to 4.
  EXPECT_EQ(WriteUploadToFile(source, "screenshot.png", project()),
            "data/projects/alice/Web_-Shop/uploads/4_screenshot.png");
  EXPECT_EQ(modeOf("data/projects/alice/Web_-Shop/uploads/4_screenshot.png"), fs::perms(0640));

  EXPECT_THROW(WriteUploadToFile("no comma", "a.txt", project()), SourceError);
  // "@" is not in the Base64 alphabet.
  EXPECT_THROW(WriteUploadToFile("data:,@@@@", "a.txt", project()), SourceError);
  // The files 1, 3 and 4; the two refused sources added none.
  EXPECT_EQ(filesBelow("data/projects/alice/Web_-Shop/uploads").size(), 3u);
}

// The caller answers a source it cannot use differently from a failing disk.
TEST_F(UploadsTest, AFolderThatCannotBeMadeIsNoFaultOfTheSource) {
  fs::create_directories("data/projects/bob");
  // mkdir answers EEXIST for this file, which makeFolders accepts, so the failure comes one level
  // down, when "uploads" or "projectimage" is to be made below it.
  std::ofstream("data/projects/bob/Shop") << "a file where the project's folder goes";
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { WriteUploadToFile("data:," + encode("x"), "a.txt", project("bob", "Shop")); },
           [&] { WriteProjectImageToFile(dataURL("png", kPNG), project("bob", "Shop")); },
       }) {
    try {
      write();
      // Records the failure without ending the test, so the other writer is still tried.
      ADD_FAILURE() << "the file was written";
    } catch (const SourceError& e) {
      // SourceError derives from Error, so its handler has to stand first to see it.
      ADD_FAILURE() << "a disk failure came as a source error: " << e.what();
    } catch (const Error&) {
    }
  }
}

// A deleted project's image and uploads go; another project's stay, also
// one of the same name of another owner. Until Remove the files lie where
// neither the project's name nor the file route finds them, and Restore
// brings them back whole.
TEST_F(UploadsTest, ADeletedProjectsFilesGoAside) {
  const std::string image = WriteProjectImageToFile(dataURL("png", kPNG), project());
  const std::string upload = WriteUploadToFile("data:," + encode("log"), "run.txt", project());
  const std::string otherOwner = WriteUploadToFile("data:," + encode("x"), "x.txt", project("bob"));
  const std::string other = WriteUploadToFile("data:," + encode("y"), "y.txt", project("alice", "Blog"));
  const std::set<std::string> all = filesBelow("data");

  {
    ProjectFilesAside aside(project());
    EXPECT_FALSE(fs::exists("data/projects/alice/Web_-Shop"));
    // The same number of files: they were moved, not deleted.
    EXPECT_EQ(filesBelow("data").size(), all.size());
    for (const auto& f : filesBelow("data")) {
      // The moved files now lie in a folder whose name begins with "."; the others pass by not
      // being under Web.
      EXPECT_TRUE(f.starts_with("data/projects/alice/.") || !f.starts_with("data/projects/alice/Web")) << f;
    }
    // Called before the block ends, because dropping the value would leave the files aside.
    aside.Restore();
  }
  // The same paths as before the move, so the image and the upload can be found again.
  EXPECT_EQ(filesBelow("data"), all);
  EXPECT_EQ(ReadFile(image), kPNG);

  ProjectFilesAside aside(project());
  // Written between the move and the removal: goes too.
  WriteUploadToFile("data:," + encode("late"), "late.txt", project());
  aside.Remove();
  EXPECT_EQ(filesBelow("data"), (std::set<std::string>{otherOwner, other}));
  // Just the file of Blog. The folder set aside also lay below alice, so this shows that it is
  // gone too.
  EXPECT_EQ(filesBelow("data/projects/alice").size(), 1u);
  EXPECT_FALSE(fs::exists(upload));

  // A project without files: nothing to move, nothing to fail.
  ProjectFilesAside none(project("carol", "Empty"));
  none.Restore();
  ProjectFilesAside gone(project("carol", "Empty"));
  // Goes on to remove a folder that does not exist, which must not fail.
  gone.Remove();
  EXPECT_EQ(filesBelow("data"), (std::set<std::string>{otherOwner, other}));
}

// A new project's image that its creation takes back leaves the tree as
// it was: the file and the folders it came with go, what lay there before
// stays.
TEST_F(UploadsTest, ADiscardedNewImageLeavesWhatWasThereBefore) {
  const std::string folder = "data/projects/alice/Web_-Shop";
  struct Row {
    std::string what;
    std::string source;
    std::vector<std::string> before;  // files below the project's folder
    bool folderStays;
  };
  // The rows differ in what Write finds. With nothing there it makes both folders; with an upload
  // there it makes projectimage; with an image there it makes no folder; and an empty source
  // returns before anything is noted.
  for (const Row& row : std::vector<Row>{
           {"nothing there", dataURL("png", kPNG), {}, false},
           {"an upload there", dataURL("png", kPNG), {"uploads/1_run.txt"}, true},
           {"an image of another type there", dataURL("png", kPNG), {"projectimage/image.svg"}, true},
           {"the same image there", dataURL("png", kPNG), {"projectimage/image.png"}, true},
           {"no image", "", {}, false},
       }) {
    SCOPED_TRACE(row.what);
    fs::remove_all("data");
    // The owner's folder is there beforehand, so that the last check can show that Discard leaves
    // it alone.
    fs::create_directories("data/projects/alice");
    for (const auto& f : row.before) base_.Write(folder + "/" + f, "before");
    const std::set<std::string> before = filesBelow("data");

    NewProjectImage image(row.source, project());
    const std::string path = image.Write();
    EXPECT_EQ(path, row.source.empty() ? "data/old/image.png" : folder + "/projectimage/image.png");
    image.Discard();
    // filesBelow gives paths, so this compares which files exist and not what they hold.
    EXPECT_EQ(filesBelow("data"), before);
    // With nothing there before, the project's folder is empty once the image and projectimage are
    // gone, and it goes too. A file from before keeps it.
    EXPECT_EQ(fs::exists(folder), row.folderStays);
    EXPECT_TRUE(fs::exists("data/projects/alice"));
  }
}

TEST_F(UploadsTest, UploadNamesAreReducedToSafeFileNames) {
  struct Case {
    std::string given, want;
  };
  // 206 bytes in all: the first "ä" takes bytes 198 and 199, the second starts at 200. The cut at
  // 200 falls between them, so the first one is kept whole.
  const std::string longName = std::string(198, 'a') + "\xc3\xa4\xc3\xa4.png";  // ä ä cross the 200-byte mark
  // The length 9 keeps the NUL in the name, and it is dropped along with the newline and \x7f,
  // which leaves "ab.png". Names of dots alone, or with nothing after the last separator, come out
  // empty and become "upload".
  for (const auto& [given, want] : std::vector<Case>{
           {"shot.png", "shot.png"},
           {"../../etc/passwd", "passwd"},
           {"C:\\Users\\me\\shot.png", "shot.png"},
           {".htaccess", "htaccess"},
           {"...", "upload"},
           {"..", "upload"},
           {"", "upload"},
           {"dir/", "upload"},
           {std::string("a\0b\n\x7f.png", 9), "ab.png"},
           {"résumé #1.pdf", "résumé #1.pdf"},
           {longName, std::string(198, 'a') + "\xc3\xa4"},
           {std::string(300, 'x'), std::string(200, 'x')},
       }) {
    SCOPED_TRACE(given);
    EXPECT_EQ(SafeUploadName(given), want);
  }
  // The same through the writer: the number 1 is put before the reduced name, and the file stays
  // in the project's folder.
  EXPECT_EQ(WriteUploadToFile("data:," + encode("x"), "../../../../escape.txt", project()),
            "data/projects/alice/Web_-Shop/uploads/1_escape.txt");
  EXPECT_FALSE(fs::exists("../../escape.txt"));
}

TEST_F(UploadsTest, ConcurrentUploadsOfOneNameKeepEveryFile) {
  constexpr int kUploads = 16;
  // Sized beforehand, so that the threads write to separate elements and none of them makes the
  // vector move.
  std::vector<std::string> paths(kUploads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kUploads; ++i) {
    threads.emplace_back([&, i] {
      paths[i] = WriteUploadToFile("data:," + encode("content " + std::to_string(i)), "same.txt", project());
    });
  }
  // The paths may be read only once the threads have ended.
  for (auto& t : threads) t.join();
  std::set<std::string> distinct;
  for (int i = 0; i < kUploads; ++i) {
    distinct.insert(paths[i]);
    // Reading back what this thread wrote shows that no other upload overwrote its file.
    EXPECT_EQ(ReadFile(paths[i]), "content " + std::to_string(i));
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kUploads));
  std::set<std::string> expected;
  // The numbers have no gap: all uploads have one name, and a thread starts at most one past the
  // files it counted, then goes up to the first free number.
  for (int n = 1; n <= kUploads; ++n) expected.insert("data/projects/alice/Web_-Shop/uploads/" + std::to_string(n) + "_same.txt");
  EXPECT_EQ(distinct, expected);
}

TEST_F(UploadsTest, UploadsOverTenMebibytesAreRefused) {
  const std::string limit(kMaxUploadBytes, 'x');
  // Exactly the limit is still accepted.
  EXPECT_NO_THROW(WriteUploadToFile("data:," + encode(limit), "big.bin", project()));
  // One byte over the limit. The estimate from the encoded size stays well below 20 MiB, so this
  // source is decoded and then refused by the exact check.
  EXPECT_THROW(WriteUploadToFile("data:," + encode(limit + "y"), "bigger.bin", project()), SourceError);
  // 40 MiB of text stands for 30 MiB, over the coarse bound, so it is refused without decoding.
  EXPECT_THROW(WriteUploadToFile("data:," + std::string(40u << 20, 'A'), "huge.bin", project()), SourceError);
  EXPECT_EQ(filesBelow("data/projects/alice/Web_-Shop/uploads").size(), 1u);
}

TEST_F(UploadsTest, UploadsAreReadOnlyFromTheProjectsOwnUploadsFolder) {
  const std::string shot = WriteUploadToFile(dataURL("png", kPNG), "shot.png", project());
  // Has the same project and file name as alice's upload, so the owner is what tells the two paths
  // apart.
  const std::string other = WriteUploadToFile(dataURL("png", "other's"), "shot.png", project("bob", "Web-Shop"));
  fs::create_directories("data/projects/alice/Web_-Shop/uploads/sub");
  std::ofstream("data/projects/alice/Web_-Shop/projectimage.png") << "not an upload";
  // Written directly, since WriteUploadToFile would refuse this size.
  std::ofstream("data/projects/alice/Web_-Shop/uploads/big.png") << std::string(kMaxUploadBytes + 1, 'x');
  // The target is absolute because a relative one would be resolved from the link's own folder.
  // The link's path lies in uploads, so it passes the check on the text and is refused once the
  // link is resolved.
  fs::create_symlink(fs::absolute(other), "data/projects/alice/Web_-Shop/uploads/link.png");
  struct Case {
    std::string path, want;  // the content, or the error's text
  };
  // Paths outside uploads, the folder itself and absolute paths, even to the project's own upload,
  // are refused by the text alone. The folder sub and the missing file lie inside and fail later,
  // with another message.
  for (const auto& [path, want] : std::vector<Case>{
           {shot, kPNG},
           {"data/projects/alice/Web_-Shop/uploads/./sub/../1_shot.png", kPNG},
           {other, "not among the project's uploads"},
           {"data/projects/alice/Web_-Shop/uploads/../../../bob/Web_-Shop/uploads/1_shot.png",
            "not among the project's uploads"},
           {"data/projects/alice/Web_-Shop/projectimage.png", "not among the project's uploads"},
           {"data/projects/alice/Web_-Shop/uploads", "not among the project's uploads"},
           {fs::absolute(shot).string(), "not among the project's uploads"},
           {"data/projects/alice/Web_-Shop/uploads/link.png", "not among the project's uploads"},
           {"data/projects/alice/Web_-Shop/uploads/sub", "no such upload"},
           {"data/projects/alice/Web_-Shop/uploads/9_gone.png", "no such upload"},
           {"data/projects/alice/Web_-Shop/uploads/big.png", "the upload is too large"},
       }) {
    SCOPED_TRACE(path);
    std::string got;
    try {
      got = ReadUploadFile(path, project());
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(UploadsTest, ImagePathsOfMissingFilesShowThePlaceholder) {
  const std::string path = WriteProjectImageToFile(dataURL("png", kPNG), project());
  EXPECT_EQ(GetProjectImagePath(path), path);
  fs::remove(path);
  EXPECT_EQ(GetProjectImagePath(path), "static/img/placeholder.svg");
  EXPECT_EQ(GetProjectImagePath(""), "static/img/placeholder.svg");
  // Here the folders are missing too, not just the file.
  EXPECT_EQ(GetProjectImagePath("data/no/such/dir/image.png"), "static/img/placeholder.svg");
}

}  // namespace
}  // namespace vrn::store::storeuploads
