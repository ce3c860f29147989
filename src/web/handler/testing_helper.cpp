/*
 * Defines the shared constants that handler tests pass in; a context lookup returns a pointer into
 * its own map, null on a miss.
 */
#include "web/handler/testing_helper.h"

namespace vrn::web::handler {

const std::any* testContext::Value(const std::string& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

const testContext DummyContext;
const platform::http::Values NoParams;
const std::runtime_error ErrTest("error was injected by a test to check reaction");

}  // namespace vrn::web::handler
