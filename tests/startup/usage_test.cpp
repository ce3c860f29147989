// The command line: the usage text, and the failures that print it and end
// the process with exit status 2.

#include "vrn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::startup {
namespace {

// The text is compared whole, so the tabs, the trailing blanks and the odd spellings all count.
// The folder appears twice, as the default base path and, with /data added, as the default data
// directory; the first line repeats the path by which the binary was started.
std::string usageIn(const std::string& dir) {
  return std::string("Usage of ") + VRN_BINARY +
         ":\n"
         "  -basepath value\n"
         "    \tDefines the folder where VRN searches its resources. \n"
         "    \tIf this is not explicitly given VRN will try the directory it's executed in. (default " +
         dir +
         ")\n"
         "  -config-path string\n"
         "    \tCan be used to set the source were VRN loads it's configuration from.\n"
         "    \t Default is os depended. On windows it's the working directory (.\\config.ini). On all other "
         "platforms it's /etc/vrn/config.ini. (default \"/etc/vrn/config.ini\")\n"
         "  -data-dir value\n"
         "    \tWhere transient data should be stored. This is were VRN will store projects, testcases, users, ... "
         "and so on. (default " +
         dir +
         "/data)\n"
         "  -debug\n"
         "    \tEnable this to get more detailed log output. Default is false.\n"
         "  -host value\n"
         "    \tDefines the host VRN will use.\n"
         "    \tDefault is the empty string which means VRN will listen to all interfaces.\n"
         "  -pdf-remote-images\n"
         "    \tEnable this to let protocol PDFs show images that steps link on other web servers (http and https, "
         "public addresses only, 5 s and 10 MiB per image). Default is false.\n"
         "  -port value\n"
         "    \tDefines the port number VRN will listen to. (default 8080)\n"
         "  -smtp-hostname value\n"
         "    \t\n"
         "  -smtp-password value\n"
         "    \t\n"
         "  -smtp-port value\n"
         "    \t (default 25)\n"
         "  -smtp-username value\n"
         "    \t\n";
}

using Usage = Vrn;

TEST_F(Usage, HelpPrintsTheUsageAndExitsWithStatusTwo) {
  // No --config-path is passed here, so values from an ini file in the default place could change
  // the defaults that the usage shows.
  if (defaultIniFileExists()) GTEST_SKIP() << "/etc/vrn/config.ini would be read first";
  for (const char* option : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(option);
    const Finished f = Run({option});
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.log, usageIn(Dir().string()));
  }
}

TEST_F(Usage, ABadCommandLineIsNamedAboveTheUsage) {
  const std::string ini = Write("empty.ini", "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A number with too many digits is reported as out of range, while 08 is a syntax error although
  // it holds only digits. A boolean option takes its value only after an equals sign: in "-debug
  // false -port 9000" the word false is left over as an argument and ends the parsing, so -port is
  // not reached.
  for (
      const auto& c : std::vector<Case>{
          {{"-nope"}, "flag provided but not defined: -nope"},
          {{"--port=abc"}, R"(invalid value "abc" for flag -port: parsing "abc": invalid syntax)"},
          {{"-port", "99999999999999999999"},
           R"(invalid value "99999999999999999999" for flag -port: parsing "99999999999999999999": value out of range)"},
          {{"-smtp-port=08"}, R"(invalid value "08" for flag -smtp-port: parsing "08": invalid syntax)"},
          {{"-port"}, "flag needs an argument: -port"},
          {{"-debug=yes"}, R"(invalid boolean value "yes" for -debug: parsing "yes": invalid syntax)"},
          {{"---port=1"}, "bad flag syntax: ---port=1"},
          // Nothing after the options is read, so leaving something there is a mistake.
          {{"-debug", "false", "-port", "9000"}, R"(unexpected argument "false": only options are accepted)"},
          {{"-port=9000", "serve"}, R"(unexpected argument "serve": only options are accepted)"},
      }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The empty ini file comes first so that it is already chosen when the bad option is met. The
    // case's own arguments must stay last: a lone -port would otherwise take the next argument as
    // its value.
    std::vector<std::string> args{"--config-path=" + ini};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished f = Run(args);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.log, c.message + "\n" + usageIn(Dir().string()));
  }
}

TEST_F(Usage, NeverShowsTheMailPassword) {
  // Both values differ from the empty defaults, so printing either one as a default would break
  // the exact match with the usage text below. The -h follows the path, since parsing ends at the
  // help option.
  const std::string ini = Write("secret.ini", "smtp-password = hunter2\nsmtp-username = ada\n");
  const Finished f = Run({"--config-path=" + ini, "-h"});
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.log, usageIn(Dir().string()));
}

}  // namespace
}  // namespace vrn::startup
