#pragma once
// Project images and execution uploads, sent by the browser as data URLs and
// kept as files below the working directory (the base path):
//
//   <D>/projects/<owner>/<project>/projectimage/image.<ext>
//   <D>/projects/<owner>/<project>/uploads/<n>_<file name>
//
// D is the last element of the data directory ("data" by default). Owner and
// project are escaped so that no name leaves the tree; keying by owner keeps
// two owners' projects of one name apart. Folders are made with mode 0750,
// files with 0640 (less what the process's file-creation mask removes).

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace vrn::store::storeuploads {

// A failure of the file system (failure/failure.h).
class Error : public failure::Failure {
 public:
  using Failure::Failure;
};

// The source itself cannot be written: no data URL, invalid Base64, too
// large, or (for an image) a type that is not accepted or that the content
// does not match; of the kind Invalid. Every other Error is one of the file
// system.
class SourceError : public Error {
 public:
  explicit SourceError(const std::string& log) : Error(failure::Kind::Invalid, log) {}
};

// The file system has no room left for the file (or the user's quota is
// used up); of the kind OutOfSpace.
class OutOfSpaceError : public Error {
 public:
  explicit OutOfSpaceError(const std::string& log) : Error(failure::Kind::OutOfSpace, log) {}
};

// What the writers need of a project and of the configuration.
struct ProjectRef {
  std::string dataDir;  // the configured data directory
  std::string owner;    // the owner's name
  std::string name;     // the project's name
  std::string image;    // the project's current image path
};

// The largest decoded upload accepted.
inline constexpr std::size_t kMaxUploadBytes = 10u << 20;

// The accepted image types and their extensions: png, jpeg, gif and webp
// (each checked against the content's first bytes) and svg+xml as svg (text
// that begins with markup and holds an svg element).
//
// A source that does not begin with "data:image" is no new image: the
// project's current image path comes back and nothing is written. Otherwise
// the image is written, replacing one of the same type, and its path comes
// back (such as data/projects/alice/Web-Shop/projectimage/image.png). A
// source without a comma, another type, content that does not match its
// type and invalid Base64 are SourceErrors, and nothing is written.
std::string WriteProjectImageToFile(std::string_view source, const ProjectRef& project);

// The image of a project that is being created, written inside the
// creation's transaction: Write writes it as WriteProjectImageToFile does
// and gives the path; Discard, for a creation that failed, removes the file
// when Write made it where none was, and the project's folders that Write
// made when nothing else lies in them. What was there before stays.
class NewProjectImage {
 public:
  NewProjectImage(std::string_view source, ProjectRef project);

  std::string Write();
  void Discard() noexcept;

 private:
  std::string source_;
  ProjectRef project_;
  std::string file_;               // made by Write; empty: none
  std::vector<std::string> made_;   // folders made by Write, outermost first
};

// Writes an upload under the next free number of the project's uploads and
// returns its path (such as data/projects/alice/Web-Shop/uploads/3_shot.png).
// The file name is reduced to a safe one (SafeUploadName); the number is
// one more than the files already there, or the next free one when
// concurrent uploads took it. The header before the comma is not examined.
// A source without a comma, invalid Base64 and content over kMaxUploadBytes
// are SourceErrors, and nothing is written.
std::string WriteUploadToFile(std::string_view source, std::string_view fileName, const ProjectRef& project);

// The content of an upload of the project, at the path that
// WriteUploadToFile gave (relative to the working directory). Only a
// regular file inside the project's own uploads folder is read, with links
// resolved, and only up to kMaxUploadBytes; anything else is an Error whose
// text says in a few words why.
std::string ReadUploadFile(std::string_view path, const ProjectRef& project);

// The folder of a project that is being deleted, with its image and its
// uploads, moved aside in one rename: no request finds the files under the
// project's name any more (nor under the name of a project made anew), and
// they can still come back. The mover calls Restore when the deletion fails
// and Remove once it went through; a value dropped without either leaves
// the files where they were moved.
class ProjectFilesAside {
 public:
  // Moves the project's folder aside, to a name that no project's folder
  // can have; a project without a folder moves nothing. An Error when the
  // folder cannot be moved, and then nothing moved.
  explicit ProjectFilesAside(const ProjectRef& project);
  ProjectFilesAside(const ProjectFilesAside&) = delete;
  ProjectFilesAside& operator=(const ProjectFilesAside&) = delete;

  // Puts the folder back; an Error when that fails.
  void Restore();
  // Deletes the moved folder, and anything written to the project's folder
  // since the move. What cannot be deleted is logged and left behind.
  void Remove();

 private:
  std::string folder_;
  std::string aside_;  // empty: nothing was moved
};

// The folder below the working directory that holds every project's files:
// "<D>/projects", D being the data directory's last element, escaped
// ("data" when it has none). The file route serves this folder under "/"
// followed by it, so that a written file's path is also its address.
std::string ProjectsFolder(std::string_view dataDir);

// The path to show for a stored project image: the placeholder
// "static/img/placeholder.svg" when nothing exists at the path (the empty
// path too), else the path.
std::string GetProjectImagePath(const std::string& path);

// A name as a path element: "." becomes "-", so that "release 1.2" becomes
// "release 1-2" and no dot-segment remains; "-", "_", "/", "\" and NUL become
// "_-", "__", "_s", "_b" and "_0". No two names give one element, so no two
// projects share a folder, and the file route can tell the name back.
std::string Escape(std::string_view name);

// The name that Escape made the element from; none for an element that
// Escape cannot have made.
std::optional<std::string> Unescape(std::string_view element);

// The last path element of the name (after "/" or "\"), without control
// bytes and leading dots, at most 200 bytes (cut between characters);
// "upload" when nothing is left.
std::string SafeUploadName(std::string_view name);

}  // namespace vrn::store::storeuploads
