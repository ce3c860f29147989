/*
 * Owns the process-wide settings and fills them in two steps. InitDefaults stores values that
 * depend on the starting directory; Load then overwrites them from the INI file and the command
 * line and passes the resulting base path to initBasePath. InitDefaults has to run first, because
 * Load binds the records as they are and chooseIniPath copies them.
 */
#include "config/config.h"

#include "config/basepath.h"
#include "config/bind.h"
#include "config/defaults.h"
#include "config/inifile.h"
#include "email/email.h"
#include "varik/sources/flag/source.h"

#include <filesystem>

namespace vrn::config {

Configuration configuration;
std::string basePath;

void Configuration::Describe(varik::Fields& f) {
  f.Field("basepath", BasePath,
          "Defines the folder where VRN searches its resources. \n"
          "If this is not explicitly given VRN will try the directory it's executed in.");
  f.Field("port", Port, "Defines the port number VRN will listen to.");
  f.Field("host", Host,
          "Defines the host VRN will use.\n"
          "Default is the empty string which means VRN will listen to all interfaces.");
  f.Field("data-dir", DataDir,
          "Where transient data should be stored. This is were VRN will store projects, testcases, users, ... and "
          "so on.");
  f.Field("debug", Debug, "Enable this to get more detailed log output. Default is false.");
  f.Field("pdf-remote-images", PdfRemoteImages,
          "Enable this to let protocol PDFs show images that steps link on other web servers (http and https, "
          "public addresses only, 5 s and 10 MiB per image). Default is false.");
}

// Load and chooseIniPath share this binding, so the early search for config-path knows the same
// options as the full parse.
void bindSettings(varik::Varik& settings, Configuration& conf, email::Configuration& mail,
                  email::Authentication& auth) {
  settings.Using(&conf).Using(&mail).Using(&auth);
}

void InitDefaults() {
  const std::string wd = getWorkingDir();
  // Set before getDefaults, which copies it into DataDir. A start in "/srv/vrn" gives
  // "/srv/vrn/data"; an unknown working directory gives the relative "data".
  defaultDataDir = (std::filesystem::path(wd) / "data").lexically_normal().generic_string();
  configuration = getDefaults();
  basePath = wd;
}

void Load() {
  auto iniFile = getIniSource();
  auto settings = varik::New("main", {varik::sources::flag::New(), iniFile});
  // The mail records are bound in place: the command-line option set keeps
  // the bound variables, so they must live as long as the process.
  bindSettings(settings, configuration, email::configuration, email::authentication);
  settings.Init();
  settings.Load();
  // Comes last because BasePath is final only once the sources are loaded.
  initBasePath(configuration.BasePath);
}

}  // namespace vrn::config
