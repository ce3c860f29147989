#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/http/escape.h"
#include "platform/http/headers.h"
#include "platform/jsonform/jsonform.h"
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
// else stays as it was sent.
std::string maskedQuery(std::string_view query) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(query.find('&', start), query.size());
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
    out += '&';
    start = end + 1;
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

std::string maskedBody(const Request& r) {
  const std::string& body = r.Body();
  if (body.empty()) return "";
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
    case BodyType::Multipart: return fmt::format("[a multipart body of {} bytes, left out]", body.size());
    case BodyType::Other: break;
  }
  return jsonShaped(body) ? maskedJSONOrNote(body) : body;
}

// Client text with every control character escaped, so that none of it can
// end a log line or steer a terminal; bytes that are no UTF-8 are escaped too.
std::string escapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const platform::text::Rune r = platform::text::DecodeRune(s, i);
    const auto b = static_cast<unsigned char>(s[i]);
    if (r.value == 0xFFFD && r.width == 1) {
      out += fmt::format("\\x{:02x}", b);
    } else if (r.value == '\n') {
      out += "\\n";
    } else if (r.value == '\r') {
      out += "\\r";
    } else if (r.value == '\t') {
      out += "\\t";
    } else if (r.value < 0x20 || r.value == 0x7F) {
      out += fmt::format("\\x{:02x}", b);
    } else if (r.value >= 0x80 && r.value <= 0x9F) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.value));
    } else {
      out.append(s.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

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
