#pragma once
// A long list read a batch at a time, each batch in a read transaction of
// its own, so that nothing is held between two batches but where the list
// goes on: for a list that is written out as its client takes it, however
// slowly. Where a list may differ from the list of one moment, its reader
// says how.

#include <cstddef>
#include <functional>

namespace vrn::ports {

template <class T>
class Batches {
 public:
  virtual ~Batches() = default;
  // Hands the next batch, at most most items, to each in turn, in the
  // list's order; false once the list has ended with this batch (or
  // before). A batch may hold fewer items than most, none too, before the
  // end.
  virtual bool Next(std::size_t most, const std::function<void(T&)>& each) = 0;
};

}  // namespace vrn::ports
