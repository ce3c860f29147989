#pragma once
// For tests: what a domain check refused with. Tests read refusals only
// through RefusalOf, so that a change of the refusal's form changes this file alone.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "domain/id/refusal.h"
#include "web/errors/errors.h"

namespace vrn::domain::id {

struct Refusal {
  Refusal() = default;
  Refusal(int status, std::string title, std::string message, std::string log)
      : status(status), title(std::move(title)), message(std::move(message)), log(std::move(log)) {}

  int status = 0;
  std::string title;      // as the modal error page shows it
  std::string message;    // the HTML of the page's body
  std::string log;        // without the line that names where it was refused
  std::string createdAt;  // "file:line" of that line; not compared

  friend bool operator==(const Refusal& a, const Refusal& b) {
    return a.status == b.status && a.title == b.title && a.message == b.message && a.log == b.log;
  }
  friend std::ostream& operator<<(std::ostream& os, const Refusal& r) {
    return os << r.status << " " << r.title << " | " << r.message << " | " << r.log << " | " << r.createdAt;
  }
};

namespace refusal_detail {

// The text of the element that follows `marker` in the page, up to the next tag.
inline std::string elementText(const std::string& page, std::string_view marker) {
  const auto at = page.find(marker);
  if (at == std::string::npos) return "<no " + std::string(marker) + " in the page>";
  const auto start = page.find('>', at) + 1;
  return page.substr(start, page.find("</", start) - start);
}

// Undoes the template engine's escaping of text.
inline std::string unescaped(std::string_view s) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {{"&lt;", '<'},   {"&gt;", '>'},  {"&#34;", '"'},
                                                                    {"&#39;", '\''}, {"&#43;", '+'}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (s.substr(i).starts_with(entity)) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

inline Refusal refusalOf(const web::errors::HandlerError& e) {
  Refusal r(e.StatusCode(), unescaped(elementText(e.Body(), "class=\"modal-title\"")),
            elementText(e.Body(), "class=\"modal-body\""), e.Error());
  constexpr std::string_view kCreatedAt = "\n    Created at: ";
  if (const auto line = r.log.rfind(kCreatedAt); line != std::string::npos) {
    r.createdAt = r.log.substr(line + kCreatedAt.size());
    r.log.resize(line);
  }
  return r;
}

}  // namespace refusal_detail

// Runs f; the refusal it threw, or nothing when it returned.
template <class F>
std::optional<Refusal> RefusalOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const web::errors::HandlerError& e) {
    return refusal_detail::refusalOf(e);
  }
  return std::nullopt;
}

}  // namespace vrn::domain::id
