/*
 * Decodes data URLs and keeps their bytes as files in a folder per owner and project, then reads
 * them, takes them back or moves them aside. Writing splits the source at its first comma, decodes
 * the content and checks it before a folder is made, so a refused source leaves nothing on disk.
 * The paths come from projectFolder and are relative, so the working directory must stay the same
 * between writing a file and using its path. Failed system calls in the writers go through
 * failErrno, which tells a full disk from other errors.
 */
#include "store/storeuploads/storeuploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/log/log.h"
#include "platform/text/text.h"
#include "store/storeuploads/base64.h"

namespace vrn::store::storeuploads {
namespace {

namespace fs = std::filesystem;
namespace text = platform::text;

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;
// Counted in bytes. Linux file systems commonly allow 255 for one name, so the "<n>_" put before
// an upload's name still fits.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::string_view kPlaceholder = "static/img/placeholder.svg";

struct ImageType {
  // Must be lower case, since imageTypeOf lowers the header's type before comparing.
  std::string_view type;       // as the data URL names it
  std::string_view extension;  // of the written file
  // Gets the decoded bytes, not the Base64 text.
  bool (*matches)(std::string_view content);
};

// substr stops at the end of s, so an s shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// SVG is XML text: markup from its first character on (a byte-order mark and
// white space aside) holding an svg element.
bool looksLikeSVG(std::string_view c) {
  if (startsWith(c, "\xef\xbb\xbf")) c.remove_prefix(3);
  // npos means that nothing but white space is there; it must be ruled out before c[start] is
  // read.
  const std::size_t start = c.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && c[start] == '<' && c.find("<svg", start) != std::string_view::npos;
}

// None of these signatures holds a NUL, which would cut short the string_view made from the
// literal. The size test for webp comes first because substr(8, 4) throws on content shorter than
// 8 bytes.
const std::array<ImageType, 5> kImageTypes{{
    {"png", "png", [](std::string_view c) { return startsWith(c, "\x89PNG\r\n\x1a\n"); }},
    {"jpeg", "jpeg", [](std::string_view c) { return startsWith(c, "\xff\xd8\xff"); }},
    {"gif", "gif", [](std::string_view c) { return startsWith(c, "GIF87a") || startsWith(c, "GIF89a"); }},
    {"webp", "webp", [](std::string_view c) { return c.size() >= 12 && startsWith(c, "RIFF") && c.substr(8, 4) == "WEBP"; }},
    // The file route serves SVG under a policy that keeps its scripts from running.
    {"svg+xml", "svg", looksLikeSVG},
}};

// Changes ASCII letters alone, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

[[noreturn]] void failErrno(const std::string& what, const fs::path& p) {
  // Copied first, because building the message may change errno.
  const int code = errno;
  const std::string message = fmt::format("{} {}: {}", what, p.string(), std::strerror(code));
  // A full disk and a used-up quota get their own type, so that callers can answer them
  // differently.
  if (code == ENOSPC || code == EDQUOT) throw OutOfSpaceError(message);
  throw Error(message);
}

// Escape leaves no "/" in an element. One that began with "/" would make operator/ drop the path
// before it.
fs::path projectFolder(const ProjectRef& p) {
  return fs::path(ProjectsFolder(p.dataDir)) / Escape(p.owner) / Escape(p.name);
}

// Makes the folders from the outermost in: "data", "data/projects" and so on. EEXIST is accepted,
// so a concurrent request may make the same folder first. Where a plain file has the name of a
// folder, the next mkdir or open below it fails.
void makeFolders(const fs::path& folder) {
  fs::path sofar;
  for (const fs::path& part : folder) {
    sofar /= part;
    if (::mkdir(sofar.c_str(), kFolderMode) != 0 && errno != EEXIST) failErrno("mkdir", sofar);
  }
}

// The content of a data URL: what lies after the first comma and before any further one.
std::string_view contentOf(std::string_view source, std::size_t comma) {
  std::string_view content = source.substr(comma + 1);
  // Without a second comma find gives npos, and substr then takes the whole rest; "h,QQ==,x" gives
  // "QQ==".
  return content.substr(0, content.find(','));
}

std::size_t commaOf(std::string_view source) {
  const std::size_t comma = source.find(',');
  if (comma == std::string_view::npos) throw SourceError("the data URL has no comma between header and content");
  return comma;
}

// For "data:image/PNG;base64" the type is cut to "PNG", lowered to "png" and looked up. The
// reference returned is to a row of the static table, so it outlives the header.
const ImageType& imageTypeOf(std::string_view header) {
  constexpr std::string_view kPrefix = "data:image/";
  if (!startsWith(header, kPrefix)) {
    throw SourceError(fmt::format("the data URL header {} names no image type", text::Quote(header)));
  }
  std::string_view type = header.substr(kPrefix.size());
  if (type.ends_with(";base64")) type.remove_suffix(7);
  const std::string t = lower(type);
  // The whole type must match, so "png/../../x" finds no row. The file's extension comes from the
  // row and not from the header.
  for (const ImageType& it : kImageTypes) {
    if (it.type == t) return it;
  }
  throw SourceError(
      fmt::format("the image type {} is not accepted (png, jpeg, gif, webp or svg+xml)", text::Quote(type)));
}

// write may take fewer bytes than it is given, so the view is moved on by what was written until
// it is empty. A call interrupted by a signal is repeated.
void writeAll(int fd, std::string_view content, const fs::path& file) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failErrno("write", file);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the whole file or, on failure, removes what was written.
void writeFile(int fd, std::string_view content, const fs::path& file) {
  // The descriptor is closed here on success and on failure, so callers must not close it again.
  try {
    writeAll(fd, content, file);
  } catch (...) {
    ::close(fd);
    ::unlink(file.c_str());
    // Passes on the same exception, so an OutOfSpaceError keeps its type; its message was built
    // before close and unlink ran.
    throw;
  }
  // Some file systems report a failed write only at close, so its result decides too.
  if (::close(fd) != 0) {
    ::unlink(file.c_str());
    failErrno("close", file);
  }
}

std::string writeImageToFile(std::string_view content, const fs::path& folder, const std::string& name) {
  makeFolders(folder);
  const fs::path file = folder / name;
  // O_TRUNC replaces an image of the same type. O_NOFOLLOW makes open fail when the last element
  // is a symbolic link, instead of writing to the link's target.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) failErrno("open", file);
  writeFile(fd, content, file);
  return file.generic_string();
}

// Gives a starting point for the numbering, not a guarantee: an error ends the count early, and
// writeUploadToFile then tries more numbers.
std::size_t entriesIn(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

std::string writeUploadToFile(std::string_view content, const fs::path& folder, const std::string& name) {
  makeFolders(folder);
  // O_EXCL makes the number ours alone: an upload that finds it taken by a
  // concurrent one goes on to the next.
  for (std::size_t n = entriesIn(folder) + 1;; ++n) {
    // The whole name must be free, not just the number. With 1_a.png and 3_a.png there, the count
    // gives 3: a new a.png finds 3_a.png taken and becomes 4_a.png, while b.txt becomes 3_b.txt.
    const fs::path file = folder / (std::to_string(n) + "_" + name);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) failErrno("open", file);
    writeFile(fd, content, file);
    return file.generic_string();
  }
}

}  // namespace

// "/srv/store/" loses its last slash and gives "store/projects". "/" is kept by the size test, has
// nothing after its slash and so gives "data/projects", as the empty string does.
std::string ProjectsFolder(std::string_view dataDir) {
  while (dataDir.size() > 1 && dataDir.back() == '/') dataDir.remove_suffix(1);
  const auto slash = dataDir.rfind('/');
  std::string last = Escape(slash == std::string_view::npos ? dataDir : dataDir.substr(slash + 1));
  if (last.empty()) last = "data";
  return last + "/projects";
}

// "_" leads each two-byte escape and is itself doubled, which keeps results apart: "a.b" gives
// "a-b", "a-b" gives "a_-b" and "a_b" gives "a__b". Unescape must change along with this table,
// and asideName relies on "." not appearing in the result.
std::string Escape(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '.': out += '-'; break;
      case '-': out += "_-"; break;
      case '_': out += "__"; break;
      case '/': out += "_s"; break;
      case '\\': out += "_b"; break;
      case '\0': out += "_0"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view element) {
  std::string out;
  out.reserve(element.size());
  for (std::size_t i = 0; i < element.size(); ++i) {
    const char c = element[i];
    if (c == '-') {
      out += '.';
    } else if (c != '_') {
      // A "_" moves i on to the byte after it, so the two are read as one escape. A "_" at the
      // end, or before a byte that is not in the table, gives nullopt.
      out += c;
    } else if (++i == element.size()) {
      return std::nullopt;
    } else {
      switch (element[i]) {
        case '-': out += '-'; break;
        case '_': out += '_'; break;
        case 's': out += '/'; break;
        case 'b': out += '\\'; break;
        case '0': out += '\0'; break;
        default: return std::nullopt;
      }
    }
  }
  return out;
}

std::string SafeUploadName(std::string_view name) {
  // Both separators count on any platform, so "C:\Users\me\shot.png" gives "shot.png".
  const std::size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) continue;
    // Tests out and not the position in the name, so a dot that follows dropped control bytes is
    // still a leading one.
    if (out.empty() && c == '.') continue;
    out.push_back(c);
  }
  if (out.size() > kMaxNameBytes) {
    // out[cut] is the first byte to be dropped. With 199 letters and then a two-byte "ä", out[200]
    // is a continuation byte, so cut goes back to 199 and the whole "ä" is dropped.
    std::size_t cut = kMaxNameBytes;
    // Back off over continuation bytes so that no character is cut in two.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? "upload" : out;
}

namespace {

// An image of a data URL as its file holds it.
struct DecodedImage {
  std::string content;
  std::string fileName;  // "image.<ext>"
};

// Both image writers call this before they touch the disk. The type is looked up first, so a
// refused one costs no decoding.
DecodedImage decodeImage(std::string_view source) {
  const std::size_t comma = commaOf(source);
  const ImageType& type = imageTypeOf(source.substr(0, comma));
  std::string content = DecodeBase64(contentOf(source, comma));
  if (!type.matches(content)) throw SourceError(fmt::format("the content is no {} image", type.type));
  return {std::move(content), "image." + std::string(type.extension)};
}

// Does not follow links, so a dangling symbolic link counts as there.
bool existsAsIs(const fs::path& p) {
  std::error_code error;
  return fs::exists(fs::symlink_status(p, error));
}

}  // namespace

std::string WriteProjectImageToFile(std::string_view source, const ProjectRef& project) {
  // The prefix has no "/", so "data:image,..." goes on to decodeImage and is refused there,
  // instead of passing for a source without an image.
  if (!startsWith(source, "data:image")) return project.image;
  const DecodedImage image = decodeImage(source);
  return writeImageToFile(image.content, projectFolder(project) / "projectimage", image.fileName);
}

// Keeps its own copy of the source, as Write runs later; the disk is not touched yet.
NewProjectImage::NewProjectImage(std::string_view source, ProjectRef project)
    : source_(source), project_(std::move(project)) {}

std::string NewProjectImage::Write() {
  if (!startsWith(source_, "data:image")) return project_.image;
  const DecodedImage image = decodeImage(source_);
  const fs::path projectFolderPath = projectFolder(project_);
  const fs::path folder = projectFolderPath / "projectimage";
  // Noted before anything is written, so Discard can remove the folders even when Write throws.
  // The owner's folder is not noted and stays.
  for (const fs::path& f : {projectFolderPath, folder}) {
    if (!existsAsIs(f)) made_.push_back(f.string());
  }
  const fs::path file = folder / image.fileName;
  // Must be asked before the write, after which the file exists either way.
  const bool isNew = !existsAsIs(file);
  const std::string path = writeImageToFile(image.content, folder, image.fileName);
  if (isNew) file_ = file.string();
  return path;
}

// Removes the file first and then the folders from the innermost out, since a folder that still
// holds another cannot be removed. Errors are dropped.
void NewProjectImage::Discard() noexcept {
  std::error_code error;
  if (!file_.empty()) fs::remove(file_, error);
  // remove takes a folder only when it is empty, so that nothing written
  // beside the image goes with it.
  for (auto f = made_.rbegin(); f != made_.rend(); ++f) fs::remove(*f, error);
  // Cleared so that a second call removes nothing.
  file_.clear();
  made_.clear();
}

namespace {

// A name beside the folder for it while it is set aside. Escape writes no
// ".", so no project's folder begins with one; the process and a counter
// keep two deletions apart.
fs::path asideName(const fs::path& folder) {
  static std::atomic<unsigned> counter = 0;
  // A sibling of the folder, so the rename stays within one directory.
  return folder.parent_path() /
         fmt::format(".deleted-{}-{}-{}", folder.filename().string(), ::getpid(), counter.fetch_add(1));
}

// Logs instead of throwing. A folder that does not exist is no error to remove_all.
void removeLogged(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  if (error)
    VRN_LOG_ERROR("Could not remove the files of a deleted project in {}: {}", folder.string(), error.message());
}

}  // namespace

// ENOENT means that the project has no folder: aside_ stays empty, which Restore and Remove take
// as nothing moved.
ProjectFilesAside::ProjectFilesAside(const ProjectRef& project) : folder_(projectFolder(project).string()) {
  const fs::path aside = asideName(folder_);
  if (::rename(folder_.c_str(), aside.c_str()) == 0) {
    aside_ = aside.string();
  } else if (errno != ENOENT) {
    failErrno("rename", folder_);
  }
}

void ProjectFilesAside::Restore() {
  if (aside_.empty()) return;
  // Fails when the project's folder has been made anew and holds something. aside_ is then still
  // set, so Restore can be tried again or Remove called.
  if (::rename(aside_.c_str(), folder_.c_str()) != 0) failErrno("rename", aside_);
  aside_.clear();
}

void ProjectFilesAside::Remove() {
  if (!aside_.empty()) removeLogged(aside_);
  aside_.clear();
  // Runs even when nothing was moved, because an upload may have made the folder since.
  removeLogged(folder_);
}

std::string WriteUploadToFile(std::string_view source, std::string_view fileName, const ProjectRef& project) {
  const std::string name = SafeUploadName(fileName);
  const std::size_t comma = commaOf(source);
  const std::string_view encoded = contentOf(source, comma);
  auto tooLarge = [] { return SourceError(fmt::format("uploads are limited to {} MiB", kMaxUploadBytes >> 20)); };
  // Refuse what cannot fit before decoding it (4 characters for 3 bytes, line breaks aside).
  if (encoded.size() / 4 * 3 > kMaxUploadBytes * 2) throw tooLarge();
  const std::string content = DecodeBase64(encoded);
  if (content.size() > kMaxUploadBytes) throw tooLarge();
  return writeUploadToFile(content, projectFolder(project) / "uploads", name);
}

namespace {

// Whether the path lies below the folder, both written alike.
bool isBelow(const fs::path& path, const fs::path& folder) {
  // Compares whole elements without asking the disk, so "uploads2" is not below "uploads". A path
  // outside gives a result that begins with "..", the folder itself gives ".", and an absolute
  // path against a relative one gives an empty path.
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

std::string ReadUploadFile(std::string_view path, const ProjectRef& project) {
  const fs::path folder = projectFolder(project) / "uploads";
  // Resolves "." and ".." in the text, so "uploads/sub/../1_a.png" is judged as "uploads/1_a.png".
  const fs::path file = fs::path(path).lexically_normal();
  if (file.is_absolute() || !isBelow(file, folder)) throw Error("not among the project's uploads");
  std::error_code error;
  // canonical resolves symbolic links and fails for what does not exist. Both sides are resolved,
  // so that isBelow compares like with like.
  const fs::path realFolder = fs::canonical(folder, error);
  const fs::path realFile = error ? fs::path() : fs::canonical(file, error);
  if (error || !fs::is_regular_file(realFile, error)) throw Error("no such upload");
  // The first check saw just the text of the path; this one catches a link within uploads that
  // leads out of it.
  if (!isBelow(realFile, realFolder)) throw Error("not among the project's uploads");
  const int fd = ::open(realFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("the upload cannot be read");
  std::string content;
  std::array<char, 64 * 1024> buffer{};
  ssize_t n = 0;
  // Stops once the content is over the limit, so a huge file costs at most one buffer more than
  // that.
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0 && content.size() <= kMaxUploadBytes) {
    content.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (n < 0) throw Error("the upload cannot be read");
  // A file of exactly the limit is still returned.
  if (content.size() > kMaxUploadBytes) throw Error("the upload is too large");
  return content;
}

std::string GetProjectImagePath(const std::string& path) {
  if (path.empty()) return std::string(kPlaceholder);
  struct stat st {};
  // Just a missing file or folder gives the placeholder; after another error, such as a denied
  // permission, the path is returned as it is. stat follows links, so a dangling one counts as
  // missing.
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::string(kPlaceholder);
  return path;
}

}  // namespace vrn::store::storeuploads
