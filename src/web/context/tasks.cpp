#include "store/database.h"
#include "store/tasks.h"
#include "web/context/context.h"

namespace vrn::web::context {

namespace {

// Holds nothing: each read takes the engine that start-up opened.
class storedTaskLists final : public TaskListGetter {
 public:
  domain::task::List Get(const std::string& userName) const override {
    return store::TaskSQL(store::engine()).Get(userName);
  }
};

}  // namespace

const TaskListGetter& StoredTaskLists() {
  static const storedTaskLists tasks;
  return tasks;
}

}  // namespace vrn::web::context
