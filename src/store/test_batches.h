#pragma once
// A project's tests of one kind by name, read a batch at a time as the
// reader of their kind reads them (see ports::Batches): each batch is one
// read transaction of its own, of the tests by name after the one that the
// batch before ended with, up to the test stored last when the first batch
// was read. The project is found with the first batch; one that is not
// stored then is the NotFound failure of lookupProjectRowID.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "domain/id/id.h"
#include "platform/mapper/engine.h"
#include "ports/batches.h"
#include "store/project_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

template <class Test>
class testBatches : public ports::Batches<Test> {
 public:
  using Read = std::vector<Test> (*)(platform::mapper::Querier&, const testScope&, const domain::id::ProjectID&);
  testBatches(platform::mapper::Engine& e, const testKind& kind, domain::id::ProjectID project, Read read)
      : e_(e), kind_(kind), project_(std::move(project)), read_(read) {}

  bool Next(std::size_t most, const std::function<void(Test&)>& each) override {
    if (ended_) return false;
    const bool more = InReadTransaction(e_, [&](platform::mapper::Querier& q) {
      if (!begun_) {
        begun_ = true;
        projectRowID_ = lookupProjectRowID(q, project_);
        bound_ = lastTestRowID(q, kind_);
      }
      bool more = false;
      const auto page = nextPageOfProject(q, kind_, projectRowID_, bound_, cursor_, std::max<std::size_t>(1, most), more);
      if (!page) return false;
      for (Test& t : read_(q, *page, project_)) each(t);
      return more;
    });
    ended_ = !more;
    return more;
  }

 private:
  platform::mapper::Engine& e_;
  const testKind& kind_;
  const domain::id::ProjectID project_;
  const Read read_;
  int64_t projectRowID_ = 0;
  int64_t bound_ = 0;
  bool begun_ = false;
  nameCursor cursor_;
  bool ended_ = false;
};

}  // namespace vrn::store
