#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/http/escape.h"
#include "platform/http/headers.h"
#include "platform/http/multipart.h"
#include "platform/jsonform/jsonform.h"
#include "platform/log/log.h"
#include "platform/text/text.h"
#include "web/httputil/httputil.h"

namespace vrn::web::httputil {
namespace {

using platform::http::BodyType;
using platform::http::EqualFold;
using platform::http::Request;

bool containsFold(std::string_view s, std::string_view part) {
  return std::search(s.begin(), s.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != s.end();
}

bool secretName(std::string_view name) { return containsFold(name, "password") || containsFold(name, "token"); }

bool secretHeader(std::string_view name) { return EqualFold(name, "Cookie") || EqualFold(name, "Authorization"); }

// "a=1&inputPassword=x" with the values of secret names masked; everything
// else stays as it was sent. Pairs split at ';' as well as at '&', as some
// readers of forms do.
std::string maskedQuery(std::string_view query) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(query.find_first_of("&;", start), query.size());
    const std::string_view pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    const std::string_view rawName = pair.substr(0, eq);
    const auto name = platform::http::Unescape(rawName, true);
    if (eq != std::string_view::npos && secretName(name ? std::string_view(*name) : rawName)) {
      out.append(rawName).append("=").append(kMask);
    } else {
      out.append(pair);
    }
    if (end == query.size()) break;
    out += query[end];
    start = end + 1;
  }
  return out;
}

bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '%';
}

// The end of a quoted value that begins after the opening quote at `open`;
// a backslash escapes the next character.
std::size_t quotedEnd(std::string_view s, std::size_t open) {
  for (std::size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == s[open]) {
      return i;
    }
  }
  return s.size();
}

// Any text with the value after every secret name masked, whatever the
// text's shape: `name=value`, `name: value`, `"name":"value"` and the like,
// wherever they stand. The last word on a body whose type says one thing
// and whose text holds another, or that no reader of ours parses.
std::string maskedLoosely(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (!nameChar(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && nameChar(s[end])) ++end;
    const std::string_view rawName = s.substr(i, end - i);
    out.append(rawName);
    i = end;
    const auto name = platform::http::Unescape(rawName, true);
    if (!secretName(name ? std::string_view(*name) : rawName)) continue;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) ++j;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    if (j >= s.size() || (s[j] != '=' && s[j] != ':')) continue;
    ++j;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    out.append(s.substr(i, j - i));
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
      const std::size_t close = quotedEnd(s, j);
      out += s[j];
      out.append(kMask);
      i = close;  // the closing quote, if any, is copied next
    } else {
      std::size_t valueEnd = j;
      while (valueEnd < s.size() && std::string_view("&;,}] \t\r\n").find(s[valueEnd]) == std::string_view::npos) {
        ++valueEnd;
      }
      if (valueEnd > j) out.append(kMask);
      i = valueEnd;
    }
  }
  return out;
}

// Recursion is bounded: ParseFirstValue refuses documents nested deeper than
// jsonform::kMaxDepth.
void maskJSON(nlohmann::ordered_json& j) {
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      if (secretName(key)) {
        value = kMask;
      } else {
        maskJSON(value);
      }
    }
  } else if (j.is_array()) {
    for (auto& value : j) maskJSON(value);
  }
}

// Only arrays and objects can hold fields, and they begin with '[' or '{'.
bool jsonShaped(std::string_view body) {
  const auto first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
}

// The body's first JSON value, read as the JSON readers read it, with its
// secret fields masked; none when it does not parse.
std::optional<std::string> maskedJSON(std::string_view body) {
  nlohmann::ordered_json j;
  try {
    j = platform::jsonform::ParseFirstValue(body);
  } catch (const platform::jsonform::Error&) {
    return std::nullopt;
  }
  maskJSON(j);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What cannot be read cannot be masked, so it stays out of the log.
std::string maskedJSONOrNote(std::string_view body) {
  if (auto masked = maskedJSON(body)) return std::move(*masked);
  return fmt::format("[a JSON body of {} bytes that does not parse, left out]", body.size());
}

// The parts the form readers see, written again under the request's boundary:
// values with secret names masked, files by name, type and size only.
// Unnamed parts are left out, as no reader sees them.
std::string maskedMultipart(const Request& r) {
  const std::string& body = r.Body();
  const auto boundary = platform::http::MultipartBoundary(r.Header().Get("Content-Type").value_or(""));
  const auto parts = boundary ? platform::http::ParseMultipart(body, *boundary) : std::nullopt;
  if (!parts) return fmt::format("[a multipart body of {} bytes that does not parse, left out]", body.size());
  std::string out;
  for (const auto& [name, value] : parts->values.Items()) {
    out += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", *boundary, name,
                       secretName(name) ? std::string_view(kMask) : std::string_view(value));
  }
  for (const auto& f : parts->files) {
    out += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n", *boundary, f.name,
                       f.fileName);
    if (!f.contentType.empty()) out += fmt::format("Content-Type: {}\r\n", f.contentType);
    out += fmt::format("\r\n[a file of {} bytes, left out]\r\n", f.content.size());
  }
  return out + fmt::format("--{}--\r\n", *boundary);
}

std::string maskedByType(const Request& r, const std::string& body);

// The body with the secrets masked as its type says, and then once more
// as text, for secrets the typed reading does not see.
std::string maskedBody(const Request& r) {
  const std::string& body = r.Body();
  if (body.empty()) return "";
  return maskedLoosely(maskedByType(r, body));
}

std::string maskedByType(const Request& r, const std::string& body) {
  switch (r.TypeOfBody()) {
    case BodyType::Form: {
      // Routes that take JSON whatever the type read such a body as JSON too.
      // Its JSON text keeps the form's pairs, so masking that text as a form
      // masks it for both readings.
      if (jsonShaped(body)) {
        if (auto masked = maskedJSON(body)) return maskedQuery(*masked);
      }
      return maskedQuery(body);
    }
    case BodyType::JSON: return maskedJSONOrNote(body);
    case BodyType::Multipart: return maskedMultipart(r);
    case BodyType::Other: break;
  }
  return jsonShaped(body) ? maskedJSONOrNote(body) : body;
}

// Client text with every control character escaped, so that none of it can
// end a log line or steer a terminal; bytes that are no UTF-8 are escaped too.
std::string escapeControls(std::string_view s) { return platform::log::Escape(s); }

std::string cut(std::string body) {
  if (body.size() <= kDumpedBodyBytes) return body;
  const std::size_t left = body.size() - kDumpedBodyBytes;
  body.resize(kDumpedBodyBytes);
  return body + fmt::format("\n[{} more bytes left out]", left);
}

}  // namespace

std::string DumpRequest(const Request& r) {
  std::string target = r.EscapedPath();
  if (r.Target().find('?') != std::string::npos) target += "?" + maskedQuery(r.RawQuery());
  std::string out = fmt::format("{} {} HTTP/1.1\r\n", escapeControls(r.Method()), escapeControls(target));
  if (auto host = r.Header().Get("Host")) out += fmt::format("Host: {}\r\n", escapeControls(*host));
  for (const auto& [name, value] : r.Header().Fields()) {
    if (EqualFold(name, "Host")) continue;
    out += fmt::format("{}: {}\r\n", escapeControls(name), secretHeader(name) ? std::string(kMask) : escapeControls(value));
  }
  out += "\r\n";
  out += cut(escapeControls(maskedBody(r)));
  return out;
}

}  // namespace vrn::web::httputil
