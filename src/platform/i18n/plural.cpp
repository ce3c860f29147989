/*
 * Picks the plural form for a count given as text, and recognises and normalizes language tags.
 * The table kRules decides which languages are known: NormalizeLanguageTag refuses a tag of
 * another language, so a file named after it yields none, whereas PluralFormFor answers it with
 * Other. A count is never turned into a number, because 1 and 1.0 select different forms.
 */
#include "platform/i18n/plural.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vrn::platform::i18n {
namespace {

// The operands of a count that plural rules look at.
struct Operands {
  std::string integerDigits;   // without leading zeros; "" for zero
  std::size_t fractionDigits;  // visible ones, trailing zeros included
};

// Drops one sign and splits at the first point: "-01.50" gives the integer digits "1" and two
// fraction digits. A second sign or point ends up in a part that must be digits, and so throws.
Operands operandsOf(std::string_view count) {
  std::string_view s = count;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : s.substr(point + 1);
  const auto allDigits = [](std::string_view d) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    return std::all_of(d.begin(), d.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // An empty fraction passes allDigits, with or without a point, so "1." needs the extra check.
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    throw Error(fmt::format("the count {} is no decimal number", count));
  }
  const auto firstNonZero = whole.find_first_not_of('0');
  return {firstNonZero == std::string_view::npos ? "" : std::string(whole.substr(firstNonZero)), fraction.size()};
}

// one: the integer 1 without visible fraction digits; other: everything else.
PluralForm oneOther(const Operands& n) {
  return n.integerDigits == "1" && n.fractionDigits == 0 ? PluralForm::One : PluralForm::Other;
}

struct Rule {
  std::string_view language;
  PluralForm (*form)(const Operands&);
};

// A new language needs a row here and a larger array size. The code must be lower case, since
// callers lower the text before they look it up.
constexpr std::array<Rule, 2> kRules{{
    {"de", oneOther},
    {"en", oneOther},
}};

const Rule* ruleFor(std::string_view language) {
  for (const Rule& r : kRules) {
    if (r.language == language) return &r;
  }
  return nullptr;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keeps empty parts, so the result has at least one and front() is valid even for an empty text:
// "a..b" gives "a", "" and "b". The parts are views into s and must not outlive it.
std::vector<std::string_view> split(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= s.size()) {
    const auto end = std::min(s.find_first_of(separators, start), s.size());
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<PluralForm> ParsePluralForm(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, PluralForm>, 6> kNames{{
      {"zero", PluralForm::Zero},
      {"one", PluralForm::One},
      {"two", PluralForm::Two},
      {"few", PluralForm::Few},
      {"many", PluralForm::Many},
      {"other", PluralForm::Other},
  }};
  for (const auto& [n, form] : kNames) {
    if (n == name) return form;
  }
  return std::nullopt;
}

// Later subtags must be one to eight letters or digits and are recased by length alone:
// "EN_latn_gb" becomes en-Latn-GB, while "en-" is refused for its empty last part.
std::optional<std::string> NormalizeLanguageTag(std::string_view tag) {
  const auto subtags = split(tag, "-_");
  if (ruleFor(lower(subtags.front())) == nullptr) return std::nullopt;
  std::string out = lower(subtags.front());
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    const std::string_view sub = subtags[i];
    const bool alnum =
        std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (sub.empty() || sub.size() > 8 || !alnum) return std::nullopt;
    std::string s = lower(sub);
    if (s.size() == 2) {
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));  // region
    } else if (s.size() == 4) {
      s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));  // script
    }
    out += "-" + s;
  }
  return out;
}

std::string LanguageFromFileName(std::string_view fileName) {
  std::vector<std::string> found;
  for (const std::string_view part : split(fileName, ".")) {
    // Duplicates are compared after normalizing, so en-us.en-US.json counts as one language.
    if (auto tag = NormalizeLanguageTag(part); tag && std::find(found.begin(), found.end(), *tag) == found.end()) {
      found.push_back(*tag);
    }
  }
  if (found.empty()) throw Error(fmt::format("no language found in the file name {}", fileName));
  if (found.size() > 1) {
    throw Error(fmt::format("several languages found in the file name {}: {}", fileName, fmt::join(found, ", ")));
  }
  return found.front();
}

PluralForm PluralFormFor(std::string_view languageTag, std::string_view count) {
  // Comes before the language lookup, so a malformed count throws even when no rule is known for
  // the language.
  const Operands n = operandsOf(count);
  const std::string language = lower(split(languageTag, "-_").front());
  const Rule* rule = ruleFor(language);
  return rule == nullptr ? PluralForm::Other : rule->form(n);
}

}  // namespace vrn::platform::i18n
