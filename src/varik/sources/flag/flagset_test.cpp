/*
 * Checks the option set from outside: a test defines options over local variables, parses a list
 * of arguments, then compares the variables, the arguments left over and the exact text sent to
 * the output. The shared fixture ties one set, its output stream and three variables together, and
 * a fresh one is built for every case because parsed values stay in the variables. Failures are
 * looked at under both error handlings, as a thrown error and as a process exit. The last tests
 * cover the printed defaults and a name defined twice.
 */
#include "varik/sources/flag/flagset.h"

#include "platform/abort/abort.h"
#include "varik/values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vrn::varik::sources::flag {
namespace {

// An option set with a number, a truth value and a text, writing to out.
struct Options {
  // The member initializers have run before this body defines the options, so the defaults
  // recorded are "0", "false" and "". The usage prints no default for these three texts, which is
  // why kUsage shows none.
  explicit Options(ErrorHandling handling = ErrorHandling::ContinueOnError) : set("prog", handling) {
    set.SetOutput(out);
    set.Var(std::make_shared<intValue>(Borrow(port)), "port", "The port.");
    set.Var(std::make_shared<boolValue>(Borrow(debug)), "debug", "More output.");
    set.Var(std::make_shared<stringValue>(Borrow(host)), "host", "The host.");
  }
  // The set keeps a pointer to this stream. Declared before the set, it is destroyed after it.
  std::ostringstream out;
  FlagSet set;
  long port = 0;
  bool debug = false;
  std::string host;
};

// The options appear in name order although they are defined as port, debug, host. A truth-value
// option has no "value" after its name, since it needs no text.
const std::string kUsage =
    "Usage of prog:\n"
    "  -debug\n    \tMore output.\n"
    "  -host value\n    \tThe host.\n"
    "  -port value\n    \tThe port.\n";

TEST(FlagSet, ParsesOptionsUntilTheFirstArgumentThatIsNone) {
  struct Case {
    std::vector<std::string> args;
    long port;
    bool debug;
    std::string host;
    std::vector<std::string> rest;
  };
  // After "-debug" the argument "false" is not taken as its value: it is no option, so parsing
  // stops there and "-port=2" stays unread. A number or text option takes the next argument
  // whatever it looks like, so "-host" "-port" sets host to "-port". The text is split at the
  // first "=", which leaves "a=b" whole. "--" is dropped from the rest while a lone "-" is kept.
  // For an option given twice the later value stays.
  for (const auto& c : std::vector<Case>{
           {{}, 0, false, "", {}},
           {{"-port", "1"}, 1, false, "", {}},
           {{"--port=1"}, 1, false, "", {}},
           {{"-port=0x10", "--host", "h"}, 16, false, "h", {}},
           {{"-debug"}, 0, true, "", {}},
           {{"--debug=false"}, 0, false, "", {}},
           {{"-debug", "false", "-port=2"}, 0, true, "", {"false", "-port=2"}},
           {{"-host", "-port"}, 0, false, "-port", {}},
           {{"-host="}, 0, false, "", {}},
           {{"-host=a=b"}, 0, false, "a=b", {}},
           {{"-port=1", "x", "-port=2"}, 1, false, "", {"x", "-port=2"}},
           {{"--", "-port=2"}, 0, false, "", {"-port=2"}},
           {{"-", "-port=2"}, 0, false, "", {"-", "-port=2"}},
           {{"-port=1", "-port=3"}, 3, false, "", {}},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options o;
    o.set.Parse(c.args);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.debug, c.debug);
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.set.Args(), c.rest);
    // A successful parse prints nothing.
    EXPECT_EQ(o.out.str(), "");
  }
}

TEST(FlagSet, AFailurePrintsItsMessageAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Messages name an option with one dash and without its value, however it was typed: "--nope=1"
  // is reported as "-nope". Bad syntax is quoted as the whole argument instead. An empty argument
  // after "-port" counts as a value, so it reaches the number parser and is rejected there, not
  // reported as a missing argument.
  for (const auto& c : std::vector<Case>{
           {{"-nope"}, "flag provided but not defined: -nope"},
           {{"-port=1", "--nope=1"}, "flag provided but not defined: -nope"},
           {{"-port"}, "flag needs an argument: -port"},
           {{"-port=abc"}, R"(invalid value "abc" for flag -port: parsing "abc": invalid syntax)"},
           {{"-port", ""}, R"(invalid value "" for flag -port: parsing "": invalid syntax)"},
           {{"-debug=yes"}, R"(invalid boolean value "yes" for -debug: parsing "yes": invalid syntax)"},
           {{"---port"}, "bad flag syntax: ---port"},
           {{"-=1"}, "bad flag syntax: -=1"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options o;
    try {
      o.set.Parse(c.args);
      ADD_FAILURE() << "no error";
    } catch (const HelpError&) {
      // HelpError derives from Error, so its handler has to come first; after the general one it
      // would never be reached.
      ADD_FAILURE() << "help";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(o.out.str(), c.message + "\n" + kUsage);
  }
}

TEST(FlagSet, HelpPrintsTheUsageAlone) {
  // Options has no "h" or "help", so both names ask for the usage. Options before them are parsed
  // as usual, and a value after "=" makes no difference.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"-help"}, {"--help"}, {"-port=1", "-h"}, {"-h=x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Options o;
    EXPECT_THROW(o.set.Parse(args), HelpError);
    // The text of HelpError itself is not printed, unlike the message of other failures.
    EXPECT_EQ(o.out.str(), kUsage);
  }
}

TEST(FlagSet, ExitsWithStatusTwoWhenItMustNotGoOn) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-nope"}, {"-h"}}) {
    SCOPED_TRACE(args.front());
    // The statement runs in a child process, so the exit does not end the test run. Asking for
    // help ends with the same status as a failure.
    EXPECT_EXIT(Options(ErrorHandling::ExitOnError).set.Parse(args), testing::ExitedWithCode(2), "");
  }
}

TEST(FlagSet, UsageListsOptionsInNameOrderWithTheirDefaults) {
  std::ostringstream out;
  FlagSet set("", ErrorHandling::ContinueOnError);
  set.SetOutput(out);
  // The variables get their values before the options are defined, because the default's text is
  // taken at that moment.
  std::string text = "/etc/app.ini";
  long zero = 0;
  long number = 25;
  bool off = false;
  bool on = true;
  std::string empty;
  set.Var(std::make_shared<intValue>(Borrow(number)), "zz-number", "Last by name.");
  set.Var(std::make_shared<stringValue>(Borrow(text)), "b-text", "Two\nlines.");
  // The same text as b-text but through the set's own kind: the usage then says "string" and
  // quotes the default, where the other value type gives "value" and no quotes.
  set.StringVar(std::make_shared<std::string>(), "c-own-text", "/etc/app.ini", "Its own text kind.");
  set.Var(std::make_shared<intValue>(Borrow(zero)), "d-zero", "");
  set.Var(std::make_shared<boolValue>(Borrow(off)), "e-off", "Off.");
  set.Var(std::make_shared<boolValue>(Borrow(on)), "f-on", "On.");
  set.Var(std::make_shared<stringValue>(Borrow(empty)), "a-empty", "Empty.");
  // Without a replacement function the set falls back to its own usage. As the set's name is
  // empty, the heading is "Usage:" without "of".
  set.Usage = nullptr;
  EXPECT_THROW(set.Parse({"-h"}), HelpError);
  EXPECT_EQ(out.str(),
            "Usage:\n"
            "  -a-empty value\n    \tEmpty.\n"
            "  -b-text value\n    \tTwo\n    \tlines. (default /etc/app.ini)\n"
            "  -c-own-text string\n    \tIts own text kind. (default \"/etc/app.ini\")\n"
            "  -d-zero value\n    \t\n"
            "  -e-off\n    \tOff.\n"
            "  -f-on\n    \tOn. (default true)\n"
            "  -zz-number value\n    \tLast by name. (default 25)\n");
}

TEST(FlagSet, DefiningANameTwicePrintsAndAborts) {
  Options o;
  bool other = false;
  try {
    o.set.Var(std::make_shared<boolValue>(Borrow(other)), "port", "");
    FAIL() << "no abort";
  } catch (const platform::abort::Abort& a) {
    // The abort arrives here as an exception. Its message has no line break, while the line
    // printed to the output ends with one.
    EXPECT_EQ(a.Message(), "prog flag redefined: port");
  }
  EXPECT_EQ(o.out.str(), "prog flag redefined: port\n");
}

}  // namespace
}  // namespace vrn::varik::sources::flag
