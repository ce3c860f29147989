#pragma once
// Making a long sequence of items on one thread while the caller consumes
// them on its own: a producer that reads (a database, a file) runs on a
// thread of its own and hands what it makes over in batches, at most a few
// batches ahead of the consumer, so that on two cores reading and consuming
// overlap while the memory held stays bounded by the limits, however long
// the sequence.
//
//   ReadAhead<Row>(
//       [&](const auto& put) { store.EachRow([&](Row& r) { return put(r); }); },
//       [&](Row& r) { return out.Add(r); });

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vrn::platform::readahead {

struct Limits {
  std::size_t batch = 256;  // items handed over at once
  std::size_t batches = 4;  // batches made and not yet taken, at most
};

namespace detail {

// The batches between the two threads.
template <class T>
class Channel {
 public:
  explicit Channel(Limits limits) : limits_(limits) {}

  // The producer's side. Put moves the item into the batch being made;
  // false once the consumer is done.
  bool Put(T& item) {
    making_.push_back(std::move(item));
    return making_.size() < limits_.batch ? !closed_.load(std::memory_order_relaxed) : handOver();
  }
  // After the producer's last Put, with what it threw, if anything: what it
  // made before still reaches the consumer first.
  void Finish(std::exception_ptr failure) {
    if (!making_.empty()) handOver();
    std::lock_guard lock(mu_);
    failure_ = std::move(failure);
    finished_ = true;
    changed_.notify_all();
  }

  // The consumer's side: the next batch, or false once the producer
  // finished and every batch was taken.
  bool Take(std::vector<T>& batch) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (ready_.empty()) return false;
    batch = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return true;
  }
  // The consumer wants no more: the producer's Put returns false from now on.
  void Close() {
    std::lock_guard lock(mu_);
    closed_.store(true, std::memory_order_relaxed);
    ready_.clear();
    changed_.notify_all();
  }
  std::exception_ptr Failure() {
    std::lock_guard lock(mu_);
    return failure_;
  }

 private:
  bool handOver() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return ready_.size() < limits_.batches || closed_; });
    if (!closed_) ready_.push_back(std::move(making_));
    making_.clear();
    changed_.notify_all();
    return !closed_;
  }

  const Limits limits_;
  std::vector<T> making_;  // the producer's own

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::vector<T>> ready_;
  std::atomic<bool> closed_ = false;  // written under mu_, read without it by Put
  bool finished_ = false;
  std::exception_ptr failure_;
};

}  // namespace detail

// Calls produce(put) on a thread of its own and consume(item) on this
// thread for each item that produce gave put (a T&, moved from), in the
// order given. put returns false once the consumer is done (consume
// returned false or threw): produce should then return, and what it gives
// from then on is dropped. Returns once produce returned and consume saw
// every item or was done. Throws what consume threw, else what produce
// threw (unless consume was done before), once produce returned.
template <class T, class Produce, class Consume>
void ReadAhead(Produce&& produce, Consume&& consume, Limits limits = {}) {
  detail::Channel<T> channel(limits);
  std::thread producer([&] {
    std::exception_ptr failure;
    try {
      produce([&](T& item) { return channel.Put(item); });
    } catch (...) {
      failure = std::current_exception();
    }
    channel.Finish(std::move(failure));
  });
  // The producer is waited for however the consumer ends.
  struct joined {
    detail::Channel<T>& channel;
    std::thread& producer;
    ~joined() {
      channel.Close();
      producer.join();
    }
  };
  bool done = false;
  {
    const joined wait{channel, producer};
    std::vector<T> batch;
    while (!done && channel.Take(batch)) {
      for (T& item : batch) {
        if (!consume(item)) {
          done = true;
          break;
        }
      }
    }
  }
  if (!done) {
    if (const auto failure = channel.Failure()) std::rethrow_exception(failure);
  }
}

}  // namespace vrn::platform::readahead
