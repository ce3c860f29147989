/*
 * Settles the folder that the process works from: the given path is made absolute, checked, and
 * then made the working directory. The check needs an existing folder that holds every entry of
 * neededFolders as a real subfolder. Failures travel as Error; the one for missing folders is a
 * type of its own that carries the listing, so that exitExplainingError can tell it apart and give
 * advice. The shared basePath is set before the check, so it holds the path even when the check
 * fails.
 */
#include "config/basepath.h"

#include "config/config.h"
#include "platform/log/log.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vrn::config {
namespace {

namespace fs = std::filesystem;

std::vector<FolderEntry> listFolder(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) throw Error(fmt::format("open {}: {}", path, ec.message()));
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // symlink_status does not follow links, so a symbolic link to a folder is not counted as a
    // folder. An entry whose type can't be read is still listed, but as no folder.
    const bool folder = it->symlink_status(typeError).type() == fs::file_type::directory;
    entries.push_back({it->path().filename().string(), folder && !typeError});
  }
  // A failed increment turns the iterator into the end iterator, which ends the loop as if the
  // folder were finished; only this test tells the two apart.
  if (ec) throw Error(fmt::format("readdir {}: {}", path, ec.message()));
  return entries;
}

// Relative paths are taken from the working directory at start, before the
// working directory changes to the base path.
std::string absolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return path;
  // "/srv/a/../vrn/" becomes "/srv/vrn/" here and "/srv/vrn" after the loop below, which leaves a
  // lone "/" as it is.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string neededFoldersText() { return fmt::format("[{}]", fmt::join(neededFolders, " ")); }

requiredFolderError::requiredFolderError(std::vector<FolderEntry> listing)
    : Error("basepath doesn't contain required folders " + neededFoldersText()), RequiredFolders(std::move(listing)) {}

bool containsRequiredFolders(const std::vector<FolderEntry>& listing) {
  return std::all_of(neededFolders.begin(), neededFolders.end(), [&](std::string_view needed) {
    return std::any_of(listing.begin(), listing.end(),
                       [&](const FolderEntry& e) { return e.IsFolder && e.Name == needed; });
  });
}

void checkBasePath(const std::string& path) {
  struct stat st {};
  // stat follows links, so the base path itself may be a link to a folder, unlike the folders
  // required in it.
  if (::stat(path.c_str(), &st) != 0) throw Error(fmt::format("stat {}: {}", path, std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) throw Error(fmt::format("basepath '{}' isn't a folder", path));
  auto listing = listFolder(path);
  if (!containsRequiredFolders(listing)) throw requiredFolderError(std::move(listing));
}

void exitExplainingError(const std::exception& error, const std::string& path) {
  if (dynamic_cast<const requiredFolderError*>(&error) != nullptr) {
    VRN_FATAL(
        "The given basepath ({}) doesn't contain the required folders ({}).\nPlease make sure to place the required "
        "folders you got when downloading vrn into the basepath or change it to a different folder using the "
        "--basepath=<basepath> arguement.",
        path, neededFoldersText());
  }
  VRN_FATAL("Unable to access given basePath '{}': {}", path, error.what());
}

void initBasePath(const std::string& path) {
  basePath = absolutePath(path);
  try {
    checkBasePath(basePath);
  } catch (const Error& e) {
    exitExplainingError(e, basePath);
  }
  std::error_code ec;
  fs::current_path(basePath, ec);
  if (ec) VRN_FATAL("Unable to change working directory to basepath '{}': {}", basePath, ec.message());
  VRN_LOG_INFO("Using '{}' as base path.", basePath);
}

}  // namespace vrn::config
