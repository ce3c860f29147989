/*
 * Stores header fields as an ordered list of name and value pairs, in which a name may occur
 * several times. Names are put in canonical form when added, and lookups ignore ASCII case, so
 * callers may use any spelling. Each lookup walks the list from the front.
 */
#include "platform/http/headers.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vrn::platform::http {
namespace {

// Handles ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The bytes that an HTTP token may hold: visible ASCII but the separators.
constexpr std::array<bool, 256> tokenBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x21; c < 0x7F; ++c) t[c] = true;
  // Clears the separators from the visible range; control bytes, the blank and non-ASCII bytes
  // were never set.
  for (const char c : std::string_view("()<>@,;:\\\"/[]?={}")) t[static_cast<unsigned char>(c)] = false;
  return t;
}();

bool isTokenByte(unsigned char c) { return tokenBytes[c]; }

}  // namespace

bool IsToken(std::string_view s) {
  // all_of is true for an empty range, so the empty name needs its own check.
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return isTokenByte(static_cast<unsigned char>(c)); });
}

bool EqualFold(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string CanonicalHeaderName(std::string_view name) {
  // A name that is not a token is kept exactly as given.
  if (!IsToken(name)) return std::string(name);
  std::string out(name);
  bool startOfWord = true;
  for (char& c : out) {
    c = startOfWord ? upper(c) : lower(c);
    // A hyphen makes the next letter upper case: "content-TYPE" becomes "Content-Type".
    startOfWord = c == '-';
  }
  return out;
}

Headers::Headers(std::initializer_list<std::pair<std::string, std::string>> fields) {
  for (const auto& [name, value] : fields) Add(name, value);
}

void Headers::Set(std::string_view name, std::string value) {
  // Removes every field of that name; the new one goes to the end of the list.
  Del(name);
  Add(name, std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  fields_.emplace_back(CanonicalHeaderName(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
}

std::optional<std::string> Headers::Get(std::string_view name) const {
  if (const auto v = Find(name)) return std::string(*v);
  return std::nullopt;
}

// Returns the first match as a view into the stored field, valid only until the headers change;
// Get returns a copy instead.
std::optional<std::string_view> Headers::Find(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (EqualFold(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : fields_) {
    if (EqualFold(n, name)) out.push_back(v);
  }
  return out;
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return EqualFold(f.first, name); });
}

}  // namespace vrn::platform::http
