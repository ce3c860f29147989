#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/http/escape.h"
#include "platform/http/headers.h"
#include "web/httputil/httputil.h"

namespace vrn::web::httputil {
namespace {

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

std::string mediaType(const Request& r) {
  std::string type = r.Header().Get("Content-Type").value_or("");
  type = type.substr(0, type.find(';'));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
  return type;
}

bool looksLikeJSON(const Request& r) {
  const std::string& body = r.Body();
  const auto first = body.find_first_not_of(" \t\r\n");
  return (first != std::string::npos && (body[first] == '{' || body[first] == '[')) ||
         mediaType(r).find("json") != std::string::npos;
}

std::string maskedBody(const Request& r) {
  if (r.Body().empty()) return "";
  if (looksLikeJSON(r)) {
    auto j = nlohmann::ordered_json::parse(r.Body(), nullptr, false);
    // What cannot be read cannot be masked, so it stays out of the log.
    if (j.is_discarded())
      return fmt::format("[a JSON body of {} bytes that does not parse, left out]", r.Body().size());
    maskJSON(j);
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  if (mediaType(r) == "application/x-www-form-urlencoded") return maskedQuery(r.Body());
  return r.Body();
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
  std::string out = fmt::format("{} {} HTTP/1.1\r\n", r.Method(), target);
  if (auto host = r.Header().Get("Host")) out += fmt::format("Host: {}\r\n", *host);
  for (const auto& [name, value] : r.Header().Fields()) {
    if (EqualFold(name, "Host")) continue;
    out += fmt::format("{}: {}\r\n", name, secretHeader(name) ? kMask : std::string_view(value));
  }
  out += "\r\n";
  out += cut(maskedBody(r));
  return out;
}

}  // namespace vrn::web::httputil
