/*
 * Turns settings into options and feeds them the program's arguments: Init defines one option per
 * setting, and Load parses what the loader returns, which writes into the settings' values. The
 * arguments live in one process-wide list filled by SetProgramArguments. That call has to come
 * before the first use of CommandLine, which takes its name from the list once, and before a load
 * through standardLoader, which gives no arguments while the list is empty.
 */
#include "varik/sources/flag/source.h"

#include "platform/text/text.h"

#include <fmt/format.h>

namespace vrn::varik::sources::flag {
namespace {

std::vector<std::string>& programArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::string programName() { return ProgramArguments().empty() ? "" : ProgramArguments().front(); }

}  // namespace

void SetProgramArguments(int argc, const char* const* argv) { programArguments().assign(argv, argv + argc); }

const std::vector<std::string>& ProgramArguments() { return programArguments(); }

FlagSet& CommandLine() {
  static FlagSet set = [] {
    FlagSet s(programName(), ErrorHandling::ExitOnError);
    // Calls CommandLine() instead of capturing s, a local that does not outlive this initializer.
    // It runs after the static is built, so the call does not re-enter the initialization.
    s.Usage = [] {
      CommandLine().Output() << "Usage of " << programName() << ":\n";
      CommandLine().PrintDefaults();
    };
    return s;
  }();
  return set;
}

std::vector<std::string> standardLoader() {
  const auto& all = ProgramArguments();
  // The empty case is handled apart because begin() + 1 is not valid on an empty list.
  return all.empty() ? std::vector<std::string>{} : std::vector<std::string>(all.begin() + 1, all.end());
}

void source::Init(const SettingMap& settings) {
  for (const auto& [name, setting] : settings) set_.Var(setting.Value, name, setting.Usage);
}

void source::Load(const SettingMap&) {
  set_.Parse(loader_());
  if (!set_.Args().empty()) {
    set_.Fail(
        fmt::format("unexpected argument {}: only options are accepted", platform::text::Quote(set_.Args().front())));
  }
}

std::shared_ptr<varik::Source> New() { return FromFlagSet(CommandLine(), standardLoader); }

std::shared_ptr<varik::Source> FromFlagSet(FlagSet& set, ArgLoader loader) {
  return std::make_shared<source>(set, std::move(loader));
}

}  // namespace vrn::varik::sources::flag
