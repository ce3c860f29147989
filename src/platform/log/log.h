#pragma once
// The process-wide logger. Every line goes to standard error and begins with
// the local date and time ("2026/12/16 08:00:00 "); in debug mode the full
// path of the source file and the line number of the call follow.
//
// Log only through the VRN_LOG_* macros: they carry the call site, which a
// plain function call cannot.

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string>

namespace vrn::platform::log {

// Sets up the logger; safe to call again (start-up calls it once before the
// settings are read and once more when debug mode is known).
void Init(bool debug);

}  // namespace vrn::platform::log

#define VRN_LOG_AT(file, line, lvl, ...)                                                   \
  ::spdlog::default_logger_raw()->log(::spdlog::source_loc{file, line, SPDLOG_FUNCTION}, \
                                      lvl, __VA_ARGS__)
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
