#include "cmd/vrn/stop.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "platform/log/log.h"

namespace vrn::cmd {
namespace {

// Sent to the watching thread alone, to end it.
constexpr int kEndWatch = SIGUSR1;

sigset_t heldSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, kEndWatch);
  return set;
}

const char* nameOf(int sig) { return sig == SIGINT ? "SIGINT" : "SIGTERM"; }

// What the signal does by default: the process ends, killed by it.
[[noreturn]] void endBy(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace

void HoldStopSignals() {
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals() : thread_([this] { watch(); }) {}

StopSignals::~StopSignals() {
  pthread_kill(thread_.native_handle(), kEndWatch);
  thread_.join();
  if (stopper_.joinable()) stopper_.join();
}

void StopSignals::OnStop(std::function<void()> stop) {
  std::unique_lock lock(mu_);
  done_.wait(lock, [this] { return !running_; });
  stop_ = std::move(stop);
}

void StopSignals::watch() {
  const sigset_t set = heldSignals();
  while (true) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == kEndWatch) return;
    std::lock_guard lock(mu_);
    if (ran_) endBy(sig);
    ran_ = true;
    VRN_LOG_INFO("{}: stopping", nameOf(sig));
    // Before the server serves (start-up, whose migrations are all or
    // nothing) and after, nothing is under way that a stop could let finish.
    if (!stop_) endBy(sig);
    running_ = true;
    // On a thread of its own, so that this one takes a second signal
    // while the stop waits for the requests under way.
    stopper_ = std::thread([this, stop = stop_] {
      stop();
      std::lock_guard done(mu_);
      running_ = false;
      done_.notify_all();
    });
  }
}

}  // namespace vrn::cmd
