#include "domain/id/refusal.h"

#include <utility>

namespace vrn::domain::id {

RefusalError::RefusalError(int status, std::string title, std::string message, std::string log)
    : std::runtime_error(title + ": " + message),
      status_(status),
      title_(std::move(title)),
      message_(std::move(message)),
      log_(std::move(log)) {}

void Refuse(int status, std::string title, std::string message, std::string log) {
  throw RefusalError(status, std::move(title), std::move(message), std::move(log));
}

}  // namespace vrn::domain::id
