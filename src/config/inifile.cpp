#include "config/inifile.h"

#include "config/bind.h"
#include "config/config.h"
#include "email/email.h"
#include "platform/log/log.h"
#include "varik/sources/flag/source.h"

#include <sys/stat.h>

#include <cerrno>
#include <ostream>

namespace vrn::config {
namespace {

namespace flag = varik::sources::flag;

bool fileIsMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

std::string configPathUsage() {
  return "Can be used to set the source were VRN loads it's configuration from.\n"
         " Default is os depended. On windows it's the working directory (.\\config.ini). On all other platforms "
         "it's " +
         std::string(defaultPath) + ".";
}

std::string chooseIniPath(const std::vector<std::string>& arguments) {
  auto path = std::make_shared<std::string>();
  std::ostream nowhere(nullptr);
  flag::FlagSet preFlags("pre-flags", flag::ErrorHandling::ContinueOnError);
  preFlags.SetOutput(nowhere);
  preFlags.StringVar(path, std::string(configPathOption), std::string(defaultPath), configPathUsage());

  // Every other option is defined too, over throwaway copies of the records,
  // so that an option's value is never taken for an option and config-path
  // counts wherever it stands among the options.
  Configuration conf = configuration;
  email::Configuration mail = email::configuration;
  email::Authentication auth = email::authentication;
  auto mirror = varik::New("main", {flag::FromFlagSet(preFlags, [&arguments] { return arguments; })});
  bindSettings(mirror, conf, mail, auth);
  mirror.Init();
  try {
    mirror.Load();
  } catch (const flag::Error&) {
    // The full parse reports it; the options up to the failure count.
  }
  return *path;
}

std::shared_ptr<varik::sources::ini::Source> getIniSource() {
  flag::CommandLine().StringVar(std::make_shared<std::string>(), std::string(configPathOption),
                                std::string(defaultPath), configPathUsage());
  const std::string path = chooseIniPath(flag::standardLoader());
  if (path != defaultPath && fileIsMissing(path)) {
    VRN_LOG_WARN(
        "The configuration file specified by the {} argument doesn't exist. VRN will use the defaults instead.",
        configPathOption);
  }
  return varik::sources::ini::FromFile(path);
}

}  // namespace vrn::config
