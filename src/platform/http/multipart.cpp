#include "platform/http/multipart.h"

#include "platform/http/headers.h"

namespace vrn::platform::http {
namespace {

bool boundaryByte(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// The value of a parameter of a header value such as `form-data; name="a"`,
// its name in any case. A quoted value runs to the next quote: browsers
// escape quotes in names and file names as %22 and leave backslashes alone.
std::optional<std::string_view> parameter(std::string_view header, std::string_view name) {
  std::size_t at = header.find(';');
  while (at != std::string_view::npos && at < header.size()) {
    ++at;
    const std::size_t end = header.find_first_of("=;", at);
    const std::string_view key = trimmed(header.substr(at, end - at));
    if (end == std::string_view::npos || header[end] == ';') {
      at = end;
      continue;
    }
    std::size_t v = header.find_first_not_of(" \t", end + 1);
    std::string_view value;
    if (v != std::string_view::npos && header[v] == '"') {
      const std::size_t close = header.find('"', v + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value = header.substr(v + 1, close - v - 1);
      at = header.find(';', close);
    } else {
      at = header.find(';', end);
      value = trimmed(header.substr(end + 1, at == std::string_view::npos ? at : at - end - 1));
    }
    if (EqualFold(key, name)) return value;
  }
  return std::nullopt;
}

// The fields of a part's head that matter: Content-Disposition and Content-Type.
struct PartHead {
  std::string_view disposition, type;
};

PartHead readPartHead(std::string_view head) {
  PartHead out;
  while (!head.empty()) {
    const std::size_t end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (EqualFold(name, "Content-Disposition")) out.disposition = value;
    if (EqualFold(name, "Content-Type")) out.type = value;
  }
  return out;
}

// The part as its reader sees it; none for a part without a name or one that
// is no form data.
std::optional<PartView> viewOf(const PartHead& head, std::string_view content) {
  if (!EqualFold(trimmed(head.disposition.substr(0, head.disposition.find(';'))), "form-data")) return std::nullopt;
  const auto name = parameter(head.disposition, "name");
  if (!name) return std::nullopt;
  return PartView{*name, parameter(head.disposition, "filename"), head.type, content};
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  const auto b = parameter(contentType, "boundary");
  if (!b || b->empty() || b->size() > 70 || b->back() == ' ') return std::nullopt;
  for (const char c : *b) {
    if (!boundaryByte(c)) return std::nullopt;
  }
  return std::string(*b);
}

bool VisitMultipart(std::string_view body, std::string_view boundary,
                    const std::function<bool(const PartView&)>& visit) {
  // A delimiter other than the first starts a line. Boundaries hold no CR, so
  // matches of the delimiter cannot overlap and the search stays linear.
  const std::string delimiter = "\r\n--" + std::string(boundary);
  const std::string_view dashBoundary = std::string_view(delimiter).substr(2);
  std::size_t at;
  if (body.substr(0, dashBoundary.size()) == dashBoundary) {
    at = dashBoundary.size();
  } else {
    at = body.find(delimiter);
    if (at == std::string_view::npos) return false;
    at += delimiter.size();
  }
  while (true) {
    if (body.substr(at, 2) == "--") return true;
    at = std::min(body.find_first_not_of(" \t", at), body.size());
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    std::size_t contentStart;
    std::string_view head;
    if (body.substr(at, 2) == "\r\n") {
      contentStart = at + 2;
    } else {
      const std::size_t headEnd = body.find("\r\n\r\n", at);
      if (headEnd == std::string_view::npos) return false;
      head = body.substr(at, headEnd - at);
      contentStart = headEnd + 4;
    }
    const std::size_t next = body.find(delimiter, contentStart);
    if (next == std::string_view::npos) return false;
    const auto part = viewOf(readPartHead(head), body.substr(contentStart, next - contentStart));
    if (part && !visit(*part)) return true;
    at = next + delimiter.size();
  }
}

std::optional<Multipart> ParseMultipart(std::string_view body, std::string_view boundary) {
  Multipart out;
  const bool complete = VisitMultipart(body, boundary, [&out](const PartView& p) {
    if (p.fileName) {
      out.files.push_back(
          FilePart{std::string(p.name), std::string(*p.fileName), std::string(p.contentType), std::string(p.content)});
    } else {
      out.values.Add(std::string(p.name), std::string(p.content));
    }
    return true;
  });
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace vrn::platform::http
