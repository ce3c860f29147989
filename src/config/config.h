#pragma once
// The application's settings, read at start-up from defaults, the INI file and
// the command line (each later one overriding the earlier), and the base path:
// the checked folder that holds templates, static files and migrations and is
// the working directory from then on.
//
// The variables below are written during start-up only and read afterwards.

#include "varik/varik.h"

#include <string>
#include <string_view>

namespace vrn::config {

struct Configuration {
  std::string BasePath;
  long Port = 0;
  std::string Host;
  std::string DataDir;
  bool Debug = false;
  bool PdfRemoteImages = false;

  void Describe(varik::Fields& f);
};

// The program's version, shown on pages.
inline constexpr std::string_view version = "1.6.0-rc4-1";

// The loaded settings.
extern Configuration configuration;
// The checked base path, always absolute.
extern std::string basePath;

// Computes the defaults from the working directory; the first thing main does.
void InitDefaults();

// Reads the INI file and the command line into configuration and the mail
// records, then checks the base path and makes it the working directory.
// Throws the settings library's error when a source fails; a bad command line
// ends the process with exit status 2 and a bad base path with status 1.
void Load();

}  // namespace vrn::config
