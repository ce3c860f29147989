#include <fmt/format.h>

#include <mutex>

#include "web/errors/errors.h"

namespace vrn::web::errors {
namespace {

struct Setting {
  std::mutex mu;
  std::string address = "https://verantis.dev/issues";
};

// Built on first use, so that messages made while the program starts up find it.
Setting& setting() {
  static Setting s;
  return s;
}

}  // namespace

std::string IssueTrackerAddress() {
  std::lock_guard lock(setting().mu);
  return setting().address;
}

void SetIssueTrackerAddress(std::string address) {
  std::lock_guard lock(setting().mu);
  setting().address = std::move(address);
}

std::string IssueTrackerLink() { return fmt::format("<a href='{}'>issue tracker</a>", IssueTrackerAddress()); }

std::string WithIssueTrackerLink(std::string_view message) { return fmt::format("{}{}.", message, IssueTrackerLink()); }

}  // namespace vrn::web::errors
