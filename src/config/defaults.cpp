/*
 * Supplies the start-up defaults; defaultDataDir starts empty and must be set before getDefaults
 * copies it into DataDir.
 */
#include "config/defaults.h"

#include <filesystem>
#include <system_error>

namespace vrn::config {

std::string defaultDataDir;

std::string getWorkingDir() {
  // With an error code, a failed lookup gives "" instead of throwing.
  std::error_code ec;
  const auto wd = std::filesystem::current_path(ec);
  return ec ? "" : wd.string();
}

Configuration getDefaults() {
  return Configuration{
      .BasePath = getWorkingDir(),
      .Port = 8080,
      .Host = "",
      .DataDir = defaultDataDir,
      .Debug = false,
      .PdfRemoteImages = false,
  };
}

}  // namespace vrn::config
