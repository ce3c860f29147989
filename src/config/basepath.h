#pragma once
// The base path check: the folder must exist and hold the folders templates
// and static themselves (not links to folders).

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::config {

inline constexpr std::array<std::string_view, 2> neededFolders{"templates", "static"};

// neededFolders as "[templates static]".
std::string neededFoldersText();

// A failure of the base path.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of a folder, as listed (links are not followed).
struct FolderEntry {
  std::string Name;
  bool IsFolder = false;
};

// The base path lacks one of neededFolders; RequiredFolders is its listing.
class requiredFolderError : public Error {
 public:
  explicit requiredFolderError(std::vector<FolderEntry> listing);
  std::vector<FolderEntry> RequiredFolders;
};

// Whether every one of neededFolders is an entry that is itself a folder;
// names compare byte for byte.
bool containsRequiredFolders(const std::vector<FolderEntry>& listing);

// Throws Error when the path cannot be looked up, is no folder or cannot be
// listed, and requiredFolderError when it lacks a needed folder.
void checkBasePath(const std::string& path);

// Logs why the base path cannot be used and ends the process with status 1.
[[noreturn]] void exitExplainingError(const std::exception& error, const std::string& path);

// Stores the path absolute in basePath, checks it, makes it the working
// directory and logs "Using '<path>' as base path."; ends the process when
// any of that fails.
void initBasePath(const std::string& path);

}  // namespace vrn::config
