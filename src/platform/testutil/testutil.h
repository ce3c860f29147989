#pragma once
// Helpers for tests only: temporary folders, free loopback ports, child
// processes and raw HTTP exchanges over a socket. Not linked into vrn.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vrn::platform::testutil {

// The message of the abort that f raises, or "no abort" when it returns.
std::string AbortMessageOf(const std::function<void()>& f);

// A fresh folder below the system's temporary folder, removed with its
// contents when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes a file below the folder (parents made as needed) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The checked-out source tree (templates, static files, migrations).
std::filesystem::path SourceDir();

// Copies the runtime folders of the source tree (templates, static,
// migrations) into dir (made when missing), so that a test may use it as base path.
void CopyBasePath(const std::filesystem::path& dir);

std::string ReadFile(const std::filesystem::path& p);

// The images that the output of `pdfimages -list` names, soft masks left out.
int ImagesListed(const std::string& pdfimagesList);

// A loopback TCP port that was free a moment ago.
int FreePort();

// A child process with its standard output and error captured to files.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::optional<std::filesystem::path>& workingDir = std::nullopt,
          const std::map<std::string, std::string>& extraEnv = {});
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits for the exit; the exit status, or 128 + signal, or none on timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void Kill();
  bool Running();
  std::string Stdout() const;
  std::string Stderr() const;
  // Polls standard error until it holds the text (true) or the timeout passes.
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> status_;
  TempDir out_;
};

// Sends the bytes to 127.0.0.1:port as they are and returns everything the
// server sends back until it closes the connection or the timeout passes.
std::string RawExchange(int port, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A socket connected to 127.0.0.1:port, or -1 when the port refuses. Child
// processes do not inherit it.
int ConnectLoopback(int port);
// The same from the loopback address source (any of 127.0.0.0/8), so that
// the server sees a client of that address; -1 also for a source that is
// no such address.
int ConnectLoopbackFrom(const std::string& source, int port);

// Connects to 127.0.0.1:port until it accepts or the timeout passes.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A server on a loopback port for one connection: it reads the request's
// head and writes the canned answer, then closes; or, stalling, waits the
// time and closes without an answer. A server nobody called is called once
// when it goes, so that it can end.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer, std::chrono::milliseconds stall = {});
  ~OneShotServer();
  OneShotServer(const OneShotServer&) = delete;
  OneShotServer& operator=(const OneShotServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;  // http://127.0.0.1:<port><path>
  std::string Request() const;                     // the head received so far

 private:
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  std::string request_;
  std::thread thread_;
};

// A parsed HTTP/1.1 answer.
struct Answer {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string Header(const std::string& lowerName) const;  // first value or ""
};
std::optional<Answer> ParseAnswer(const std::string& raw);

// One request with "Connection: close"; extra headers as "Name: value" lines.
std::optional<Answer> Request(int port, const std::string& method, const std::string& target,
                              const std::vector<std::string>& headers = {}, const std::string& body = "");
// The same from the loopback address source (ConnectLoopbackFrom).
std::optional<Answer> RequestFrom(const std::string& source, int port, const std::string& method,
                                  const std::string& target, const std::vector<std::string>& headers = {},
                                  const std::string& body = "");

}  // namespace vrn::platform::testutil
