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

Values ParseQuery(std::string_view query) {
  Values out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const std::size_t eq = pair.find('=');
    auto name = Unescape(pair.substr(0, eq), true);
    auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!name || !value) continue;
    out.Add(std::move(*name), std::move(*value));
  }
  return out;
}

}  // namespace vrn::platform::http
