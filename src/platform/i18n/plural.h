#pragma once
// Languages and their plural rules: which plural form a count selects.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vrn::platform::i18n {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PluralForm { Zero, One, Two, Few, Many, Other };

// "zero", "one", "two", "few", "many", "other".
std::optional<PluralForm> ParsePluralForm(std::string_view name);

// The language tag of a translation file, from its name: the one part between
// dots that is a tag of a language with known plural rules ("en-us.all.json"
// holds en-US). Throws Error when no part or several parts are.
std::string LanguageFromFileName(std::string_view fileName);

// The tag in its usual case ("en-us" becomes en-US), when it is a tag of a
// language with known plural rules.
std::optional<std::string> NormalizeLanguageTag(std::string_view tag);

// The plural form that count, a decimal number text such as "1" or "2.5",
// selects in the language (other in a language without known rules). Throws
// Error for a count that is no number.
PluralForm PluralFormFor(std::string_view languageTag, std::string_view count);

}  // namespace vrn::platform::i18n
