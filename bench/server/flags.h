#pragma once
// The "--name=value" arguments of the server benchmarks: each value goes to
// the setter of its name, in the order given; an argument of no known name
// ends the program with status 2, naming what it knows.

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace vrn::bench {

using FlagSetters = std::vector<std::pair<std::string, std::function<void(const std::string&)>>>;

inline void ReadFlags(int argc, char** argv, const FlagSetters& setters) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const auto& [name, set] : setters) {
      const std::string prefix = "--" + name + "=";
      if (arg.starts_with(prefix)) {
        set(arg.substr(prefix.size()));
        known = true;
        break;
      }
    }
    if (!known) {
      std::cerr << "unknown argument " << arg << "; known:";
      for (const auto& setter : setters) std::cerr << " --" << setter.first << "=";
      std::cerr << "\n";
      std::exit(2);
    }
  }
}

}  // namespace vrn::bench
