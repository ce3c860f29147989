#pragma once
// For tests: what a domain check refused with. Tests read refusals only
// through RefusalOf, so that a change of the refusal's form changes this file alone.

#include "domain/id/refusal.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace vrn::domain::id {

struct Refusal {
  int status = 0;
  std::string title;
  std::string message;
  std::string log;
  bool operator==(const Refusal&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Refusal& r) {
    return os << r.status << " " << r.title << " | " << r.message << " | " << r.log;
  }
};

// Runs f; the refusal it threw, or nothing when it returned.
template <class F>
std::optional<Refusal> RefusalOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const RefusalError& e) {
    return Refusal{e.Status(), e.Title(), e.Message(), e.Log()};
  }
  return std::nullopt;
}

}  // namespace vrn::domain::id
