/*
 * Sets up the process's default logger and makes text fit for its lines. Escape goes through the
 * text rune by rune and writes out control characters and broken UTF-8. EscapeLines cuts the text
 * at its line breaks, escapes each piece and puts the breaks back.
 */
#include "platform/log/log.h"

#include <spdlog/sinks/stdout_sinks.h>

#include "platform/text/text.h"

namespace vrn::platform::log {

void Init(bool debug) {
  // Registering a name twice makes spdlog throw, so a repeated call reuses the logger and only
  // changes its settings.
  auto logger = spdlog::get("vrn");
  if (!logger) {
    logger = spdlog::stderr_logger_mt("vrn");
  }
  logger->set_pattern(debug ? "%Y/%m/%d %H:%M:%S %g:%#: %v" : "%Y/%m/%d %H:%M:%S %v");
  logger->set_level(debug ? spdlog::level::trace : spdlog::level::info);
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const text::Rune r = text::DecodeRune(s, i);
    const auto b = static_cast<unsigned char>(s[i]);
    // A U+FFFD that really stands in the text is three bytes wide and is kept.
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
    } else if ((r.value >= 0x80 && r.value <= 0x9F) || r.value == 0x2028 || r.value == 0x2029) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.value));
    } else {
      out.append(s.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

std::string EscapeLines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t end = s.find('\n', start);
    std::string_view line = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A "\r" belongs to the break only right before "\n"; elsewhere, or at the end of the text, it
    // is escaped.
    const bool crlf = end != std::string_view::npos && !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    out += Escape(line);
    if (end == std::string_view::npos) break;
    out += crlf ? "\r\n" : "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace vrn::platform::log
