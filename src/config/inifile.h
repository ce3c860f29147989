#pragma once
// Choosing the INI file: the option config-path, wherever it stands among the
// options, else the default file.

#include "varik/sources/ini/ini.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::config {

inline constexpr std::string_view defaultPath = "/etc/vrn/config.ini";
inline constexpr std::string_view configPathOption = "config-path";

// The usage text of config-path.
std::string configPathUsage();

// The INI file the arguments (without the program's name) name by
// config-path, read exactly as the full parse will read them; defaultPath
// when they name none or the options end before it.
std::string chooseIniPath(const std::vector<std::string>& arguments);

// Defines config-path on the command-line option set (so that the full parse
// accepts it and lists it in the usage), chooses the file from the program's
// arguments, warns when a named file other than the default does not exist,
// and returns a loose source over the file's default section.
std::shared_ptr<varik::sources::ini::Source> getIniSource();

}  // namespace vrn::config
