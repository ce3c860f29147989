// Where the settings come from: defaults, then the INI file, then the command
// line, each overriding the one before.

#include "vrn.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::startup {
namespace {

using platform::testutil::FreePort;
using Settings = Vrn;

// The line that says where vrn listens.
std::string listeningLine(const std::string& log) {
  // Cuts from "Listening on" to the end of that line, dropping a time or source file before it.
  // Without such a line the result is "", which no expected value equals.
  const auto at = log.find("Listening on ");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST_F(Settings, TheCommandLineOverridesTheIniFileWhichOverridesDefaults) {
  const int p1 = FreePort();
  // The two ports must differ, or a command line that failed to override the INI file would go
  // unnoticed.
  int p2 = FreePort();
  while (p2 == p1) p2 = FreePort();
  struct Case {
    std::string name;
    std::string ini;
    std::vector<std::string> args;  // after --config-path, unless they name it themselves
    std::string listening;
  };
  // The number forms follow C: port 8080 would be written 0x1f90 in hexadecimal and 017620 in
  // octal, and vrn must log it in decimal each time. The last case takes the host from the file
  // and the port from the command line, so overriding works per setting and doesn't discard the
  // rest of the file.
  for (const auto& c : std::vector<Case>{
           {"defaults", "", {}, "Listening on :8080"},
           {"INI file", fmt::format("port = {}\n", p1), {}, fmt::format("Listening on :{}", p1)},
           {"INI file in hexadecimal", fmt::format("port = {:#x}\n", p1), {}, fmt::format("Listening on :{}", p1)},
           {"INI file in octal", fmt::format("port = 0{:o}\n", p1), {}, fmt::format("Listening on :{}", p1)},
           {"command line over INI file",
            fmt::format("port = {}\n", p1),
            {fmt::format("--port={}", p2)},
            fmt::format("Listening on :{}", p2)},
           {"each setting from where it is given",
            fmt::format("port = {}\nhost = 127.0.0.1\n", p1),
            {"-port", std::to_string(p2)},
            fmt::format("Listening on 127.0.0.1:{}", p2)},
       }) {
    SCOPED_TRACE(c.name);
    // The same file is rewritten for each case, so nothing carries over from the case before.
    std::vector<std::string> args{"--config-path=" + Write("config.ini", c.ini)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto vrn = Start(args);
    EXPECT_EQ(listeningLine(withoutTimes(vrn->Stderr())), c.listening);
  }
}

TEST_F(Settings, ConfigPathCountsWhereverItStandsAmongTheOptions) {
  const int port = FreePort();
  // The host is given in this file alone, so its appearance in the log shows that the file was
  // read although its option came last.
  const std::string ini = Write("late.ini", "host = 127.0.0.1\n");
  const auto vrn = Start({fmt::format("--port={}", port), "-debug=false", "--config-path=" + ini});
  EXPECT_EQ(listeningLine(withoutTimes(vrn->Stderr())), fmt::format("Listening on 127.0.0.1:{}", port));
}

TEST_F(Settings, IntegersAndTruthValuesTakeEveryWrittenForm) {
  const std::string ini = Write("empty.ini", "");
  const int port = FreePort();
  const std::string debugLine = "/cmd/vrn/main.cpp:";  // debug lines name their source file
  struct Case {
    std::vector<std::string> args;
    bool debug;
  };
  // Covers an upper-case 0X prefix, a value as its own argument, and one or two dashes. In the
  // last case the option is given twice and the later "-debug=f" wins.
  for (const auto& c : std::vector<Case>{
           {{fmt::format("-port={}", port)}, false},
           {{fmt::format("-port={:#X}", port)}, false},
           {{"-port", fmt::format("0{:o}", port)}, false},
           {{fmt::format("-port={}", port), "-debug"}, true},
           {{fmt::format("-port={}", port), "--debug=T"}, true},
           {{fmt::format("-port={}", port), "-debug=True"}, true},
           {{fmt::format("-port={}", port), "-debug=1"}, true},
           {{fmt::format("-port={}", port), "-debug=FALSE"}, false},
           {{fmt::format("-port={}", port), "-debug", "-debug=f"}, false},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args{"--config-path=" + ini};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto vrn = Start(args);
    const std::string line = listeningLine(vrn->Stderr());
    EXPECT_NE(line.find(fmt::format(":{}", port)), std::string::npos) << line;
    // Searches the whole log, because listeningLine has cut off the source file that stands before
    // "Listening on".
    EXPECT_EQ(vrn->Stderr().find(debugLine) != std::string::npos, c.debug) << vrn->Stderr();
  }
}

TEST_F(Settings, OnlyANamedIniFileThatIsMissingIsReported) {
  const std::string warning =
      "The configuration file specified by the config-path argument doesn't exist. VRN will use the defaults "
      "instead.\n";
  // Both starts use this port, so the first vrn is kept in a block of its own and is gone before
  // the second one starts.
  const int port = FreePort();
  {
    const auto vrn = Start({"--config-path=/nonexistent.ini", fmt::format("--port={}", port)});
    const std::string log = withoutTimes(vrn->Stderr());
    // The warning must be the very first output, ahead of the base path line.
    EXPECT_EQ(log.substr(0, warning.size()), warning);
    EXPECT_EQ(listeningLine(log), fmt::format("Listening on :{}", port));
  }
  // Skipping comes after the first half, so a machine that has the default file still checks the
  // warning. The second half needs that file to be absent.
  if (defaultIniFileExists()) GTEST_SKIP() << "/etc/vrn/config.ini exists";
  const auto vrn = Start({fmt::format("--port={}", port)});
  EXPECT_EQ(vrn->Stderr().find("doesn't exist"), std::string::npos) << vrn->Stderr();
}

TEST_F(Settings, ABadIniFileEndsStartUpBeforeTheBasePathIsLookedAt) {
  struct Case {
    std::string ini;
    std::string message;
  };
  // The first two files parse but hold a value of the wrong type, so the message names the
  // setting. The third fails while loading, so it names the file and the line.
  for (const auto& c : std::vector<Case>{
           {"port = abc\n", R"(ini-source: couldn't read setting "port" in section "": parsing "abc": invalid syntax)"},
           {"debug = yes\n",
            R"(ini-source: couldn't read setting "debug" in section "": parsing "yes": invalid syntax)"},
           {"port = 1\nno setting here\n",
            "ini-source: couldn't load the ini-file because: " + Dir().string() + "/bad.ini: syntax error on line 2"},
       }) {
    SCOPED_TRACE(c.ini);
    // This base path would bring an error of its own; as the log must hold the INI message and
    // nothing else, start-up has to end before it is checked.
    const Finished f = Run({"--config-path=" + Write("bad.ini", c.ini), "--basepath=/nonexistent"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.log, c.message + "\n");
  }
}

}  // namespace
}  // namespace vrn::startup
