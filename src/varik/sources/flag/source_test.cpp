/*
 * Runs the command-line source inside a whole settings object: settings are registered, Init
 * defines the options, Load parses the arguments given by a loader, and the variables or the error
 * text are compared. Sets that throw are used for failures, so that the tests can go on. The last
 * test uses the process-wide set and argument list instead.
 */
#include "varik/sources/flag/source.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vrn::varik::sources::flag {
namespace {

TEST(Source, DefinesAnOptionPerSettingWithTheDefaultOfThatMoment) {
  FlagSet options("prog", ErrorHandling::ContinueOnError);
  long port = 0;
  bool debug = false;
  Varik set = varik::New("", {FromFlagSet(options, [] { return std::vector<std::string>{"-port=0x10", "-debug"}; })});
  set.IntVar(port, "port", 8080, "The port.").BoolVar(debug, "debug", false, "");
  port = 9000;  // after registration, before Init: this is what the usage shows
  set.Init();
  ASSERT_NE(options.Lookup("port"), nullptr);
  EXPECT_EQ(options.Lookup("port")->Usage, "The port.");
  EXPECT_EQ(options.Lookup("port")->DefValue, "9000");
  set.Load();
  // "0x10" is read as hexadecimal, giving 16 in place of the 9000 held at Init.
  EXPECT_EQ(port, 16);
  EXPECT_TRUE(debug);
}

TEST(Source, ArgumentsLeftAfterTheOptionsAreAFailure) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // "" when accepted
  };
  // A closing "--" is accepted when nothing follows it. "false" is left over because a truth value
  // takes its text only after "=". An empty argument is no option either, so it counts as left
  // over and is quoted as "".
  for (const auto& c : std::vector<Case>{
           {{"-debug", "-port", "9000"}, ""},
           {{"-port=9000", "--"}, ""},
           {{"-debug", "false", "-port", "9000"}, R"(unexpected argument "false": only options are accepted)"},
           {{"--", "-port=1"}, R"(unexpected argument "-port=1": only options are accepted)"},
           {{"-"}, R"(unexpected argument "-": only options are accepted)"},
           {{""}, R"(unexpected argument "": only options are accepted)"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::ostringstream out;
    FlagSet options("prog", ErrorHandling::ContinueOnError);
    options.SetOutput(out);
    long port = 0;
    bool debug = false;
    Varik set = varik::New("", {FromFlagSet(options, [&] { return c.args; })});
    set.IntVar(port, "port", 0, "").BoolVar(debug, "debug", false, "");
    set.Init();
    std::string got;
    try {
      set.Load();
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.message);
    if (!c.message.empty()) {
      // The 15 extra characters are the line break and the 14 of "Usage of prog:"; the option list
      // after them is not compared.
      EXPECT_EQ(out.str().substr(0, c.message.size() + 15), c.message + "\nUsage of prog:");
    }
  }
}

TEST(CommandLine, NamesTheProgramAsInvokedInItsUsage) {
  const char* argv[] = {"./bin/vrn", "-port", "1"};
  // Has to come before CommandLine(), which reads the name when its set is first built.
  SetProgramArguments(3, argv);
  EXPECT_EQ(standardLoader(), (std::vector<std::string>{"-port", "1"}));
  std::ostringstream out;
  CommandLine().SetOutput(out);
  // Called directly, since a failing parse on this set would end the process. No options are
  // defined on it here, so the heading is all that is printed.
  CommandLine().Usage();
  EXPECT_EQ(out.str(), "Usage of ./bin/vrn:\n");
}

}  // namespace
}  // namespace vrn::varik::sources::flag
