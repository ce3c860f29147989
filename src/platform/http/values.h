#pragma once
// The name-value pairs of a query or a form body, in the order they came;
// a name may come more than once.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrn::platform::http {

class Values {
 public:
  void Add(std::string name, std::string value);
  // The first value of the name; none when it is absent.
  std::optional<std::string> Get(std::string_view name) const;
  std::vector<std::string> All(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Reads "a=1&b=x+y" with escapes decoded and '+' as a blank. A pair with a
// bad escape or a ';' is skipped; a pair without '=' has the empty value.
Values ParseQuery(std::string_view query);

// The first value of the name in such a text, by the same rules, read where
// it lies: the pairs before it are passed over without being copied, so a
// lookup in a large form body holds no more memory than the value it returns.
std::optional<std::string> LookupQuery(std::string_view query, std::string_view name);

}  // namespace vrn::platform::http
