#pragma once
// One client connection as the HTTP library reads and writes it. Every read
// and write waits at most the silence timeout, and within the deadline of the
// current phase of the request (headers, body, answer), so that neither a
// silent client nor one that trickles bytes keeps a thread for long.
// Internal to the server.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/server.h"

namespace vrn::platform::http {

class Connection final : public httplib::Stream {
 public:
  Connection(int fd, const ServerOptions& options);

  // Waits for the first byte of the next request, at most the idle timeout;
  // false when none came, the client closed, or stopping() turned true.
  bool AwaitRequest(const std::function<bool()>& stopping);
  void HeadersRead();  // the body deadline starts
  void AnswerReady();  // the write deadline starts

  // Our code has answered the current request; when it has not, the library
  // refused the request by itself, and the connection ends.
  void MarkAnswered() { answered_ = true; }
  bool Answered() const { return answered_; }

  // A read or write timed out or failed: the connection cannot go on.
  bool Failed() const { return failed_; }
  // The rest of the request was not read, so no further request can follow.
  void CloseAfterAnswer() { closeAfter_ = true; }
  bool ClosesAfterAnswer() const { return closeAfter_; }
  // Closes the connection; after an unread request body, the input is
  // drained for a moment first, so that the client sees the answer instead
  // of a reset.
  void Close();

  // Header fields hidden from the library while it reads the request (see
  // the server), given back to our own request.
  std::vector<std::pair<std::string, std::string>>& HiddenFields() { return hidden_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool wait(short events) const;
  ssize_t receive(char* ptr, size_t size);

  int fd_;
  const ServerOptions& options_;
  Clock::time_point deadline_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
  mutable bool failed_ = false;
  bool closeAfter_ = false;
  bool answered_ = false;
  std::vector<std::pair<std::string, std::string>> hidden_;
};

}  // namespace vrn::platform::http
