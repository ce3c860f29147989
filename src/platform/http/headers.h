#pragma once
// HTTP header fields: names compare without regard to case and are kept in
// their canonical form ("content-type" becomes "Content-Type"); a name may
// carry several values, kept in the order they were added.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrn::platform::http {

class Headers {
 public:
  Headers() = default;
  // Each pair is added in order.
  Headers(std::initializer_list<std::pair<std::string, std::string>> fields);

  // Replaces every value of the name by this one.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  // Makes room for n fields in all, so that adding them moves none.
  void Reserve(std::size_t n) { fields_.reserve(n); }

  // The first value of the name; none when it is absent.
  std::optional<std::string> Get(std::string_view name) const;
  // The same without a copy: the value as held, until the headers change.
  std::optional<std::string_view> Find(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  // Every field in order, names in canonical form.
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// "content-type" -> "Content-Type"; a name holding a byte that no header name
// may hold is returned as it is.
std::string CanonicalHeaderName(std::string_view name);

// Whether the text is a non-empty HTTP token (the form of header and cookie names).
bool IsToken(std::string_view s);

// Case-insensitive equality of ASCII texts.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace vrn::platform::http
