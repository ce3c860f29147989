#include "platform/http/values.h"

#include "platform/http/escape.h"

namespace vrn::platform::http {

void Values::Add(std::string name, std::string value) { items_.emplace_back(std::move(name), std::move(value)); }

std::optional<std::string> Values::Get(std::string_view name) const {
  for (const auto& [n, v] : items_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Values::All(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : items_) {
    if (n == name) out.push_back(v);
  }
  return out;
}

bool Values::Has(std::string_view name) const { return Get(name).has_value(); }

namespace {

// Hands each pair that may be read to visit as its name and value, both
// still escaped, until visit returns false.
template <typename Visit>
void visitPairs(std::string_view query, Visit visit) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (!visit(pair.substr(0, eq), value)) return;
  }
}

// Whether the escaped name reads as want; none when it does not decode.
std::optional<bool> namesAs(std::string_view escaped, std::string_view want) {
  if (escaped.find_first_of("%+") == std::string_view::npos) return escaped == want;
  const auto name = Unescape(escaped, true);
  if (!name) return std::nullopt;
  return *name == want;
}

}  // namespace

Values ParseQuery(std::string_view query) {
  Values out;
  visitPairs(query, [&out](std::string_view n, std::string_view v) {
    auto name = Unescape(n, true);
    auto value = Unescape(v, true);
    if (name && value) out.Add(std::move(*name), std::move(*value));
    return true;
  });
  return out;
}

std::optional<std::string> LookupQuery(std::string_view query, std::string_view name) {
  std::optional<std::string> found;
  visitPairs(query, [&](std::string_view n, std::string_view v) {
    if (namesAs(n, name) != true) return true;
    found = Unescape(v, true);  // a pair whose value does not decode is skipped
    return !found;
  });
  return found;
}

}  // namespace vrn::platform::http
