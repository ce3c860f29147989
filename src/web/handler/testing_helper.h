#pragma once
// Small stand-ins for the tests of handlers: an empty request context, an
// empty set of form values and an error to inject.

#include <any>
#include <exception>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/http/values.h"
#include "platform/timeutil/time.h"

namespace vrn::web::handler {

// A request context that holds nothing: no deadline, no completion signal
// that could ever fire, no error and no value under any key.
class testContext {
 public:
  // The zero time and false.
  std::pair<platform::timeutil::Time, bool> Deadline() const { return {{}, false}; }
  // A future without a shared state: it is never ready.
  std::shared_future<void> Done() const { return {}; }
  std::exception_ptr Err() const { return nullptr; }
  // The value under the key; null when there is none.
  const std::any* Value(const std::string& key) const;

 private:
  std::map<std::string, std::any> values_;
};

extern const testContext DummyContext;
// No form values at all.
extern const platform::http::Values NoParams;
// "error was injected by a test to check reaction".
extern const std::runtime_error ErrTest;

}  // namespace vrn::web::handler
