#pragma once
// The process-wide logger. Every line goes to standard error and begins with
// the local date and time ("2026/12/16 08:00:00 "); in debug mode the full
// path of the source file and the line number of the call follow.
//
// Log only through the VRN_LOG_* macros: they carry the call site, which a
// plain function call cannot.
//
// A log line holds only what we write. Every value given to a VRN_LOG_*
// macro is escaped (Escape) before it is put into the format, so that a name
// a client sent can neither end a line and forge the next one nor steer a
// terminal; only the line breaks of the format itself, and those of a Lines
// value, stay line breaks.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace vrn::platform::log {

// Sets up the logger; safe to call again (start-up calls it once before the
// settings are read and once more when debug mode is known).
void Init(bool debug);

// The text with every character that could end a line or steer a terminal
// written out: "\n", "\r", "\t", other C0 controls and DEL as "\x1b",
// C1 controls and the line and paragraph separators as "\u0085", "\u2028";
// bytes that are no UTF-8 as "\xff". Backslashes stay, so escaping twice
// changes nothing.
std::string Escape(std::string_view text);
// Each line of the text escaped, its line breaks ("\n" or "\r\n") kept.
std::string EscapeLines(std::string_view text);

// A log value of several lines of ours, such as a text the handler errors
// gathered line by line: its line breaks stay, and each line is escaped.
struct Lines {
  std::string_view text;
};

// A log value as the macros pass it on: escaped once formatted. Texts are
// held as views, other values by copy.
template <typename T>
struct Escaped {
  T value;
};

template <typename T>
using Stored = std::conditional_t<std::is_convertible_v<const T&, std::string_view>, std::string_view,
                                  std::remove_cvref_t<T>>;

template <typename T>
using Guarded = std::conditional_t<std::is_same_v<std::remove_cvref_t<T>, Lines>, Lines, Escaped<Stored<T>>>;

template <typename T>
Guarded<T> Guard(const T& value) {
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, Lines>) {
    return value;
  } else {
    return Escaped<Stored<T>>{Stored<T>(value)};
  }
}

// The format with its values escaped; what VRN_LOG_* write.
template <typename... Args>
std::string Format(fmt::format_string<Guarded<Args>...> format, const Args&... args) {
  return fmt::format(format, Guard(args)...);
}

template <typename... Args>
void Write(spdlog::source_loc loc, spdlog::level::level_enum lvl, fmt::format_string<Guarded<Args>...> format,
           const Args&... args) {
  spdlog::logger* logger = spdlog::default_logger_raw();
  if (!logger->should_log(lvl)) return;
  logger->log(loc, lvl, fmt::format(format, Guard(args)...));
}

}  // namespace vrn::platform::log

template <typename T>
struct fmt::formatter<vrn::platform::log::Escaped<T>> {
  fmt::formatter<T> inner;
  constexpr auto parse(fmt::format_parse_context& ctx) { return inner.parse(ctx); }
  template <typename Context>
  auto format(const vrn::platform::log::Escaped<T>& e, Context& ctx) const {
    fmt::memory_buffer buffer;
    fmt::format_context innerCtx(fmt::appender(buffer), {}, {});
    fmt::formatter<T> f = inner;
    f.format(e.value, innerCtx);
    const std::string escaped = vrn::platform::log::Escape(std::string_view(buffer.data(), buffer.size()));
    return std::copy(escaped.begin(), escaped.end(), ctx.out());
  }
};

template <>
struct fmt::formatter<vrn::platform::log::Lines> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const vrn::platform::log::Lines& l, Context& ctx) const {
    const std::string escaped = vrn::platform::log::EscapeLines(l.text);
    return std::copy(escaped.begin(), escaped.end(), ctx.out());
  }
};

#define VRN_LOG_AT(file, line, lvl, ...) \
  ::vrn::platform::log::Write(::spdlog::source_loc{file, line, SPDLOG_FUNCTION}, lvl, __VA_ARGS__)
#define VRN_LOG(lvl, ...) VRN_LOG_AT(__FILE__, __LINE__, lvl, __VA_ARGS__)
#define VRN_LOG_DEBUG(...) VRN_LOG(::spdlog::level::debug, __VA_ARGS__)
#define VRN_LOG_INFO(...) VRN_LOG(::spdlog::level::info, __VA_ARGS__)
#define VRN_LOG_WARN(...) VRN_LOG(::spdlog::level::warn, __VA_ARGS__)
#define VRN_LOG_ERROR(...) VRN_LOG(::spdlog::level::err, __VA_ARGS__)

// Logs a fatal message and ends the process with exit status 1.
#define VRN_FATAL(...)                                  \
  do {                                                  \
    VRN_LOG(::spdlog::level::critical, __VA_ARGS__);    \
    ::spdlog::default_logger_raw()->flush();            \
    std::exit(1);                                       \
  } while (0)
