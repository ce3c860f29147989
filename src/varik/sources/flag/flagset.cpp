/*
 * Reads command-line options into values registered beforehand. Var and StringVar enter each
 * option by name, and Parse then copies the words and lets parseOne take options off the front
 * until the first word that is not one; what remains stays in args_. Values are shared with
 * whoever registered them, so a parsed option shows up directly in the caller's variable. Errors
 * built by failure() have already printed their message and the usage when they are thrown.
 */
#include "varik/sources/flag/flagset.h"

#include "platform/abort/abort.h"
#include "platform/text/text.h"

#include <fmt/format.h>

#include <cstdlib>
#include <iostream>

namespace vrn::varik::sources::flag {
namespace {

using platform::text::Quote;

// The set's own text kind, told apart from other values in the usage.
class stringValue final : public varik::Value {
 public:
  // The variable is shared with the caller and must not be null, as Set and String use it
  // unchecked.
  explicit stringValue(std::shared_ptr<std::string> variable) : variable_(std::move(variable)) {}
  void Set(const std::string& text) override { *variable_ = text; }
  std::string String() const override { return *variable_; }

 private:
  std::shared_ptr<std::string> variable_;
};

bool isBoolFlag(const varik::Value& v) {
  const auto* b = dynamic_cast<const varik::BoolFlag*>(&v);
  return b != nullptr && b->IsBoolFlag();
}

// The word after the option's name in the usage: none for truth values.
std::string valueName(const Flag& f) {
  if (isBoolFlag(*f.Value)) return "";
  if (dynamic_cast<const stringValue*>(f.Value.get()) != nullptr) return "string";
  return "value";
}

// Looks at the text alone, whatever the kind of value: "", "0" and "false" count as zero, "0.0"
// does not.
bool isZeroValue(const std::string& text) { return text.empty() || text == "0" || text == "false"; }

// Continues the indent that PrintDefaults puts before the first line, so "a\nb" keeps b aligned
// under a.
std::string indentLines(const std::string& usage) {
  std::string out;
  for (const char c : usage) {
    out += c;
    if (c == '\n') out += "    \t";
  }
  return out;
}

}  // namespace

FlagSet::FlagSet(std::string name, ErrorHandling errorHandling)
    : name_(std::move(name)), errorHandling_(errorHandling), output_(&std::cerr) {}

void FlagSet::Var(std::shared_ptr<varik::Value> value, const std::string& name, const std::string& usage) {
  if (formal_.contains(name)) {
    const std::string message =
        name_.empty() ? fmt::format("flag redefined: {}", name) : fmt::format("{} flag redefined: {}", name_, name);
    Output() << message << '\n';
    platform::abort::Throw(message);
  }
  // Taken before value is moved away, and at registration, so the usage goes on showing the
  // starting value after Parse has changed it.
  std::string defValue = value->String();
  formal_.emplace(name, Flag{name, usage, std::move(value), std::move(defValue)});
}

void FlagSet::StringVar(std::shared_ptr<std::string> variable, const std::string& name, const std::string& value,
                        const std::string& usage) {
  *variable = value;
  // The default must already be in the variable, because Var reads it back as the option's default
  // text.
  Var(std::make_shared<stringValue>(std::move(variable)), name, usage);
}

const Flag* FlagSet::Lookup(const std::string& name) const {
  const auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : &it->second;
}

void FlagSet::Parse(const std::vector<std::string>& arguments) {
  parsed_ = true;
  args_ = arguments;
  try {
    while (parseOne()) {
    }
  } catch (const Error&) {
    // The message and usage were printed when the error was made; only the flush and exit status 2
    // are left to do.
    if (errorHandling_ == ErrorHandling::ExitOnError) {
      Output().flush();
      std::exit(2);
    }
    throw;
  }
}

// Lets a caller report its own error the way Parse does, with the same output and the same ending.
void FlagSet::Fail(const std::string& message) {
  const Error error = failure(message);
  if (errorHandling_ == ErrorHandling::ExitOnError) {
    Output().flush();
    std::exit(2);
  }
  throw error;
}

// Takes one option off the front of args_; false when the options end there.
bool FlagSet::parseOne() {
  if (args_.empty()) return false;
  const std::string s = args_.front();
  // A lone "-" or a word without a dash ends the options and stays in args_.
  if (s.size() < 2 || s[0] != '-') return false;
  std::size_t minuses = 1;
  if (s[1] == '-') {
    minuses = 2;
    if (s.size() == 2) {  // "--" ends the options
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = s.substr(minuses);
  // Refuses words such as "---x" and "-=x". The word is still in args_ then, as it is removed only
  // below.
  if (name.empty() || name[0] == '-' || name[0] == '=') throw failure("bad flag syntax: " + s);

  args_.erase(args_.begin());
  bool hasValue = false;
  std::string value;
  // Splits at the first '=', so "--tag=a=b" gives tag the value "a=b", and "--tag=" gives an empty
  // value that still counts as given.
  if (const auto eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name.resize(eq);
  }

  const auto it = formal_.find(name);
  if (it == formal_.end()) {
    // Reached only when no option of that name is registered, so a set can define its own h or
    // help.
    if (name == "help" || name == "h") {
      usage();
      throw HelpError();
    }
    throw failure("flag provided but not defined: -" + name);
  }
  varik::Value& target = *it->second.Value;

  // A truth value never takes the next word: "-v false" sets v to true and leaves "false" to end
  // the options. Turning it off takes "-v=false".
  if (isBoolFlag(target)) {
    try {
      target.Set(hasValue ? value : "true");
    } catch (const std::exception& e) {
      if (hasValue) throw failure(fmt::format("invalid boolean value {} for -{}: {}", Quote(value), name, e.what()));
      throw failure(fmt::format("invalid boolean flag {}: {}", name, e.what()));
    }
    return true;
  }
  // The next word is taken whatever it looks like, so "-name -x" sets name to "-x".
  if (!hasValue && !args_.empty()) {
    value = args_.front();
    args_.erase(args_.begin());
    hasValue = true;
  }
  if (!hasValue) throw failure("flag needs an argument: -" + name);
  try {
    target.Set(value);
  } catch (const std::exception& e) {
    throw failure(fmt::format("invalid value {} for flag -{}: {}", Quote(value), name, e.what()));
  }
  return true;
}

// Returns the error instead of throwing it, so that each caller has a visible throw.
Error FlagSet::failure(const std::string& message) const {
  Output() << message << '\n';
  usage();
  return Error(message);
}

void FlagSet::usage() const {
  // A Usage function replaces the whole text, including the list of options.
  if (Usage) {
    Usage();
    return;
  }
  if (name_.empty()) {
    Output() << "Usage:\n";
  } else {
    Output() << "Usage of " << name_ << ":\n";
  }
  PrintDefaults();
}

void FlagSet::PrintDefaults() const {
  for (const auto& [name, f] : formal_) {
    std::string line = "  -" + name;
    if (const std::string word = valueName(f); !word.empty()) line += " " + word;
    line += "\n    \t" + indentLines(f.Usage);
    // Zero defaults are left out, and only the set's own text kind is quoted, so that a default
    // with spaces can be told from the text around it.
    if (!isZeroValue(f.DefValue)) {
      const bool quoted = dynamic_cast<const stringValue*>(f.Value.get()) != nullptr;
      line += fmt::format(" (default {})", quoted ? Quote(f.DefValue) : f.DefValue);
    }
    Output() << line << '\n';
  }
}

}  // namespace vrn::varik::sources::flag
