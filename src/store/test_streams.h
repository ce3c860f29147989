#pragma once
// A project's tests of one kind for a long list: by name, a page at a time,
// in one read transaction that runs ahead of the caller on a thread of its
// own (see ReadAheadInTransaction), so that no more than a few pages are
// held however long the list.

#include <cstddef>
#include <functional>

#include "domain/id/id.h"
#include "platform/mapper/engine.h"
#include "store/project_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

// readPage(q, page, project) reads the tests of a page of at most pageSize;
// each returns false to end the read early.
template <class Test, class ReadPage>
void streamTestsOfProject(platform::mapper::Engine& e, const testKind& kind, const domain::id::ProjectID& project,
                          std::size_t pageSize, ReadPage readPage, const std::function<bool(Test&)>& each) {
  ReadAheadInTransaction<Test>(
      e,
      [&](platform::mapper::Querier& q, const std::function<bool(Test&)>& ahead) {
        eachPageOfProject(q, kind, lookupProjectRowID(q, project), pageSize, [&](const testScope& page) {
          for (auto& t : readPage(q, page, project)) {
            if (!ahead(t)) return false;
          }
          return true;
        });
      },
      each);
}

}  // namespace vrn::store
