#pragma once
// The signals that stop vrn: SIGTERM (from a service manager or kill) and
// SIGINT (Ctrl-C). While the server serves, the first one stops it cleanly:
// it takes no new connections, lets the requests under way finish, and the
// database is closed. Before that (during start-up) and after, the first
// one ends the process at once, as it would by default; a second one while
// it stops does too. The first one is logged ("SIGTERM: stopping") in
// either case.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vrn::cmd {

// Keeps the stop signals from ending the process by themselves: they wait
// to be taken by StopSignals. A thread takes the mask of the thread that
// starts it, so this must run first in main, before any other thread
// starts; a thread started before would still end the process at once.
void HoldStopSignals();

// While it lives, a thread of its own takes the held stop signals.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal from now on logs itself and runs stop on a
  // thread of its own; none (an empty function) ends the process at once
  // again, once the signal is logged. Returns once a stop that runs has returned, so that what it
  // stops may go.
  void OnStop(std::function<void()> stop);

 private:
  void watch();

  std::mutex mu_;
  std::condition_variable done_;
  std::function<void()> stop_;
  bool running_ = false;  // stop_ runs now
  bool ran_ = false;      // the first signal came
  std::thread stopper_;   // runs stop_
  std::thread thread_;    // takes the signals; starts last
};

}  // namespace vrn::cmd
