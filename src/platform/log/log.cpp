#include "platform/log/log.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace vrn::platform::log {

void Init(bool debug) {
  auto logger = spdlog::get("vrn");
  if (!logger) {
    logger = spdlog::stderr_logger_mt("vrn");
  }
  logger->set_pattern(debug ? "%Y/%m/%d %H:%M:%S %g:%#: %v" : "%Y/%m/%d %H:%M:%S %v");
  logger->set_level(debug ? spdlog::level::trace : spdlog::level::info);
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

}  // namespace vrn::platform::log
