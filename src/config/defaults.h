#pragma once
// Defaults that depend on where the program was started.

#include "config/config.h"

#include <string>

namespace vrn::config {

// The working directory at start joined with "data".
extern std::string defaultDataDir;

// The working directory, or "" when it cannot be determined.
std::string getWorkingDir();

// BasePath the working directory, port 8080, all interfaces, DataDir
// defaultDataDir, debug off.
Configuration getDefaults();

}  // namespace vrn::config
