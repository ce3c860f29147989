#pragma once
// How every store operation that writes, or reads rows that belong together,
// uses the database: a session of its own, a transaction, the inner work on
// that session, then commit; or, when the inner work fails, rollback and the
// inner error combined with any rollback error.
//
//   void CasesSQL::Add(domain::Case& c) {
//     store::InTransaction(*e_, [&](mapper::Querier& s) { saveCase(s, c); });
//   }
//
// A failing begin or commit comes back as it is. An abort (a programming
// error) rolls back and goes on unchanged.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/mapper/engine.h"
#include "platform/readahead/readahead.h"

namespace vrn::store {

namespace detail {
// Rolls back and throws: an abort as it is, anything else as a
// CombinedError of it and the rollback's failure, if any.
[[noreturn]] void FailTransaction(platform::mapper::Session& s, std::exception_ptr inner);

template <class F>
auto runInTransaction(platform::mapper::Engine& engine, platform::mapper::TxKind kind, F& inner)
    -> std::invoke_result_t<F&, platform::mapper::Querier&> {
  using R = std::invoke_result_t<F&, platform::mapper::Querier&>;
  platform::mapper::Session s(engine);
  s.Begin(kind);
  if constexpr (std::is_void_v<R>) {
    try {
      inner(static_cast<platform::mapper::Querier&>(s));
    } catch (...) {
      FailTransaction(s, std::current_exception());
    }
    s.Commit();
  } else {
    std::optional<R> result;
    try {
      result.emplace(inner(static_cast<platform::mapper::Querier&>(s)));
    } catch (...) {
      FailTransaction(s, std::current_exception());
    }
    s.Commit();
    return std::move(*result);
  }
}
}  // namespace detail

// A write transaction (BEGIN IMMEDIATE): for every operation that writes.
template <class F>
auto InTransaction(platform::mapper::Engine& engine, F&& inner) {
  return detail::runInTransaction(engine, platform::mapper::TxKind::Write, inner);
}

// A read transaction: for reads of several rows that must agree.
template <class F>
auto InReadTransaction(platform::mapper::Engine& engine, F&& inner) {
  return detail::runInTransaction(engine, platform::mapper::TxKind::Read, inner);
}

// A read transaction that runs on a thread of its own, a few hundred items
// ahead of its caller, for a long list that the caller writes out as it is
// read: read(q, ahead) gives each item it reads to ahead, which returns
// false once the caller wants no more; each gets the items in that order on
// the calling thread. What either throws is thrown here once the read ended.
template <class T, class Read>
void ReadAheadInTransaction(platform::mapper::Engine& engine, Read&& read, const std::function<bool(T&)>& each) {
  platform::readahead::ReadAhead<T>(
      [&](const auto& put) {
        const std::function<bool(T&)> ahead = put;
        InReadTransaction(engine, [&](platform::mapper::Querier& q) { read(q, ahead); });
      },
      each);
}

}  // namespace vrn::store
