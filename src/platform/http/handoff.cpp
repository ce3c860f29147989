#include "platform/http/handoff.h"

#include <chrono>

namespace vrn::platform::http {

Handoff::Handoff(std::size_t maxQueued, std::function<void()> wake, const std::atomic<bool>& stopping)
    : maxQueued_(maxQueued), wake_(std::move(wake)), stopping_(stopping) {}

void Handoff::notify() {
  if (!waiting_) return;
  waiting_ = false;
  wake_();
}

bool Handoff::Begin(Result head) {
  std::lock_guard lock(mu_);
  if (abandoned_) return false;
  // The first piece or the handler's return follows at once and tells the
  // connection: the head goes out with that piece.
  news_.head = std::move(head);
  return true;
}

bool Handoff::Push(std::string& piece) {
  std::unique_lock lock(mu_);
  // A stopping server runs its I/O threads no more: nobody would make room.
  while (!abandoned_ && unwritten_ >= maxQueued_ && !stopping_) {
    room_.wait_for(lock, std::chrono::milliseconds(100));
  }
  if (abandoned_ || stopping_) return false;
  unwritten_ += piece.size();
  news_.pieces.push_back(std::move(piece));
  piece.clear();
  if (!spare_.empty()) {
    piece = std::move(spare_.back());
    spare_.pop_back();
  }
  notify();
  return true;
}

void Handoff::Finish(Result last) {
  std::lock_guard lock(mu_);
  news_.finished = std::move(last);
  notify();
}

bool Handoff::Take(News& news) {
  std::lock_guard lock(mu_);
  if (!news_.head && news_.pieces.empty() && !news_.finished) {
    waiting_ = true;
    return false;
  }
  news = std::move(news_);
  news_ = News();
  return true;
}

void Handoff::Written(std::vector<std::string>& pieces) {
  std::lock_guard lock(mu_);
  for (auto& p : pieces) {
    unwritten_ -= p.size();
    if (spare_.size() < 2) {
      p.clear();
      spare_.push_back(std::move(p));
    }
  }
  pieces.clear();
  room_.notify_all();
}

void Handoff::Abandon() {
  std::lock_guard lock(mu_);
  abandoned_ = true;
  room_.notify_all();
}

}  // namespace vrn::platform::http
