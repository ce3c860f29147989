#pragma once
// The command line as a settings source: every setting becomes an option of
// an option set, and parsing the arguments writes straight into the settings'
// variables. Arguments left over after the options are a failure of the
// command line, reported like a parse failure (the program takes no others).

#include "varik/sources/flag/flagset.h"
#include "varik/varik.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrn::varik::sources::flag {

// The program's arguments as main received them, the program's name first.
void SetProgramArguments(int argc, const char* const* argv);
const std::vector<std::string>& ProgramArguments();

// The process-wide option set: it ends the process with exit status 2 on a
// failure, and its usage begins "Usage of <program path as invoked>:".
FlagSet& CommandLine();

// Gives the arguments to parse.
using ArgLoader = std::function<std::vector<std::string>()>;
// The program's arguments without the program's name.
std::vector<std::string> standardLoader();

class source final : public varik::Source {
 public:
  // The set must outlive the source.
  source(FlagSet& set, ArgLoader loader) : set_(set), loader_(std::move(loader)) {}
  // Defines one option per setting, its value the setting's value.
  void Init(const SettingMap& settings) override;
  void Load(const SettingMap& settings) override;

 private:
  FlagSet& set_;
  ArgLoader loader_;
};

// A source over CommandLine() reading the program's arguments.
std::shared_ptr<varik::Source> New();
std::shared_ptr<varik::Source> FromFlagSet(FlagSet& set, ArgLoader loader);

}  // namespace vrn::varik::sources::flag
