#pragma once
// A set of command-line options and its parser.
//
// Syntax: an option is "-name" or "--name"; its value follows after "=" or as
// the next argument. A truth-value option (a value that is a BoolFlag) alone
// means true; another value for it is written only after "=". Parsing stops
// before the first argument that is not an option or is a lone "-", and after
// "--"; the arguments from there on are left in Args(). "-h" and "-help" ask
// for the usage when no such options are defined.

#include "varik/value.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrn::varik::sources::flag {

enum class ErrorHandling {
  ContinueOnError,  // Parse throws Error
  ExitOnError,      // Parse ends the process with exit status 2
};

// A parse failure; its text is the message printed above the usage.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-h" or "-help" was given.
class HelpError : public Error {
 public:
  HelpError() : Error("help requested") {}
};

struct Flag {
  std::string Name;
  std::string Usage;
  std::shared_ptr<varik::Value> Value;
  std::string DefValue;  // the value's text when the option was defined
};

class FlagSet {
 public:
  // Messages and usage go to standard error until SetOutput says otherwise.
  FlagSet(std::string name, ErrorHandling errorHandling);

  // The stream must outlive the set's use of it.
  void SetOutput(std::ostream& output) { output_ = &output; }
  std::ostream& Output() const { return *output_; }

  // Defining a name twice prints one line to the output and aborts.
  void Var(std::shared_ptr<varik::Value> value, const std::string& name, const std::string& usage);
  // An option of the set's own text kind: its usage names it "string" and
  // shows its default in double quotes. Writes value into the variable.
  void StringVar(std::shared_ptr<std::string> variable, const std::string& name, const std::string& value,
                 const std::string& usage);

  const Flag* Lookup(const std::string& name) const;

  // Parses the arguments (without the program's name) into the options'
  // values. On a failure prints the message and the usage to the output, then
  // throws Error or ends the process, as the error handling says.
  void Parse(const std::vector<std::string>& arguments);
  bool Parsed() const { return parsed_; }
  // The arguments left after the options.
  const std::vector<std::string>& Args() const { return args_; }

  // Reports a failure of the arguments the way a parse failure is reported.
  [[noreturn]] void Fail(const std::string& message);

  // Prints "Usage of <name>:" and the options; replaceable.
  std::function<void()> Usage;
  // Every option in name order: "  -name value", then on the next line four
  // blanks, a tab and the usage text (each line break in it followed by the
  // same indent), then " (default x)" unless the default is "", "0" or "false".
  void PrintDefaults() const;

 private:
  bool parseOne();
  Error failure(const std::string& message) const;
  void usage() const;

  std::string name_;
  ErrorHandling errorHandling_;
  std::ostream* output_;
  std::map<std::string, Flag> formal_;
  std::vector<std::string> args_;
  bool parsed_ = false;
};

}  // namespace vrn::varik::sources::flag
