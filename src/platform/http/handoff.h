#pragma once
// The hand-over of one answer from the worker thread that runs its handler
// to the connection that writes it, on its I/O thread. A held or file body
// comes at once, when the handler returns; a streamed body comes in pieces
// while the handler runs, and the worker waits while too many bytes are
// still unwritten, so that a slow client holds no more than that in memory.
// Internal to the server.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/answer.h"

namespace vrn::platform::http {

class Handoff final : public StreamSink {
 public:
  // wake is called on the worker each time news comes while the connection
  // waits for it; it must hand the wake-up to the connection's thread. A
  // worker held up by a full queue also gives up once stopping is set.
  Handoff(std::size_t maxQueued, std::function<void()> wake, const std::atomic<bool>& stopping);

  // The worker's side.
  bool Begin(Result head) override;
  bool Push(std::string& piece) override;
  // The handler has returned with this; nothing comes after it.
  void Finish(Result last);

  // The connection's side.
  struct News {
    std::optional<Result> head;  // the head of a streamed answer
    std::vector<std::string> pieces;
    std::optional<Result> finished;  // the handler's answer when it returned
  };
  // Moves what came since the last call into news; false when nothing came,
  // and then wake will be called when something does.
  bool Take(News& news);
  // The pieces taken were written; their memory may be used again.
  void Written(std::vector<std::string>& pieces);
  // The client is gone: from now on Begin and Push return false at once.
  void Abandon();

 private:
  // Calls wake if the connection waits; under the lock.
  void notify();

  const std::size_t maxQueued_;
  const std::function<void()> wake_;
  const std::atomic<bool>& stopping_;

  std::mutex mu_;
  std::condition_variable room_;
  News news_;
  std::size_t unwritten_ = 0;  // bytes pushed and not yet written
  std::vector<std::string> spare_;
  bool waiting_ = false;
  bool abandoned_ = false;
};

}  // namespace vrn::platform::http
