/*
 * Gives tests real system resources: folders on disk, child processes, loopback sockets and a
 * small HTTP client and server. An HTTP call builds its text, connects, sends, reads until the
 * server closes or time runs out, and parses what came back; a refused connection becomes an empty
 * text and so no answer. A child process writes its output to files in a temporary folder of its
 * own, which can be read while it still runs. Its exit status is collected once and kept, and the
 * later process calls rest on that stored value.
 */
#include "platform/testutil/testutil.h"

#include "platform/abort/abort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vrn::platform::testutil {
namespace fs = std::filesystem;

// Exceptions of other types pass through to the caller.
std::string AbortMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const abort::Abort& a) {
    return a.Message();
  }
  return "no abort";
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vrn-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl must be a writable string and holds the
  // real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  fs::remove_all(path_, ec);
}

// The path must be relative: joining an absolute one with operator/ would drop path_ and write
// outside the folder.
fs::path TempDir::Write(const std::string& relative, const std::string& content) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of this statement, so the content is in the file before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

fs::path SourceDir() {
#ifdef VRN_SOURCE_DIR
  return VRN_SOURCE_DIR;
#else
  return fs::current_path();
#endif
}

void CopyBasePath(const fs::path& dir) {
  const fs::path src = SourceDir();
  fs::create_directories(dir);
  for (const char* sub : {"templates", "static", "migrations"}) {
    if (fs::exists(src / sub)) {
      fs::copy(src / sub, dir / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
      // A folder the source tree lacks is made empty, so dir has all three afterwards.
      fs::create_directories(dir / sub);
    }
  }
}

int ImagesListed(const std::string& pdfimagesList) {
  // Rows start with the page and the image number; the type follows.
  std::istringstream rows(pdfimagesList);
  int n = 0;
  for (std::string row; std::getline(rows, row);) {
    std::istringstream words(row);
    int page = 0, number = 0;
    std::string type;
    // The heading and the dashed rule fail at the first number. A row "1 0 image" counts, "1 1
    // smask" does not.
    if (words >> page >> number >> type && type == "image") ++n;
  }
  return n;
}

// A file that cannot be opened gives the empty text, the same as an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads which one it took.
  a.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // Closed before returning so that the caller can bind the port; from here on another process may
  // take it too.
  close(fd);
  return ntohs(a.sin_port);
}

// The capture folder out_ is built before this body runs, so both paths exist for the child. A
// failure in the child after the fork cannot throw to the parent; it shows as exit status 127.
Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::optional<fs::path>& workingDir, const std::map<std::string, std::string>& extraEnv) {
  const std::string outPath = (out_.Path() / "stdout").string();
  const std::string errPath = (out_.Path() / "stderr").string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (workingDir && chdir(workingDir->c_str()) != 0) _exit(127);
    for (const auto& [k, v] : extraEnv) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so program must be a path; a relative one is resolved after the
    // chdir above. It returns only on failure.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

// The body runs before out_ is destroyed, so the child is stopped before its capture folder is
// removed.
Process::~Process() {
  if (Running()) Kill();
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls must answer from the stored status.
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int st = 0;
    // WNOHANG returns at once, and the deadline is checked after it, so a timeout of zero still
    // asks once.
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child ended by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::Kill() {
  // Once the child is reaped, its number may belong to another process, and kill with -1 would
  // signal far more than one child.
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Collects the killed child, so that it does not stay behind as a zombie.
  Wait(std::chrono::seconds(5));
}

// Also reaps a child that has ended and stores its status. An exit status of 0 is still a present
// value, so it counts as ended.
bool Process::Running() { return pid_ > 0 && !status_ && !Wait(std::chrono::milliseconds(0)); }

std::string Process::Stdout() const { return ReadFile(out_.Path() / "stdout"); }
std::string Process::Stderr() const { return ReadFile(out_.Path() / "stderr"); }

bool Process::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Stderr().find(text) != std::string::npos) return true;
    // The child may have written the text between the search above and its exit, so the file is
    // read one last time.
    if (!Running()) return Stderr().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The caller owns the returned socket and must close it.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectLoopbackFrom(const std::string& source, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
      (ntohl(from.sin_addr.s_addr) >> 24) != 127 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// The socket listens before the constructor returns, so a client may connect at once, even if the
// thread has not reached accept4 yet.
OneShotServer::OneShotServer(std::string answer, std::chrono::milliseconds stall) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("the one-shot server cannot listen");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this, answer = std::move(answer), stall] {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string head;
    char buffer[4096];
    // The whole head is searched after every read, because the blank line may arrive split over
    // two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
      // Held just for the copy, not during the blocking read, so Request() can look at a partial
      // head.
      const std::lock_guard<std::mutex> lock(mu_);
      request_ = head;
    }
    if (stall.count() > 0) {
      std::this_thread::sleep_for(stall);
    } else {
      for (std::size_t sent = 0; sent < answer.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the
        // test process.
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fd, SHUT_RDWR);
    }
    close(fd);
  });
}

OneShotServer::~OneShotServer() {
  // Wakes a thread still blocked in accept4. If it already had its client, this connection merely
  // waits in the queue.
  const int knock = ConnectLoopback(port_);
  if (knock >= 0) close(knock);
  // Must come before closing the listener, which the thread uses; destroying a joinable thread
  // would end the program. With a stall running, this waits for its end.
  thread_.join();
  close(listener_);
}

std::string OneShotServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string OneShotServer::Request() const {
  const std::lock_guard<std::mutex> lock(mu_);
  return request_;
}

// The probe is a real connection: on a OneShotServer it would use up the one accept. A timeout of
// zero returns false without trying.
bool WaitForPort(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ConnectLoopback(port);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

// Sends the bytes on the connection, reads until it closes or the timeout
// passes, and closes it.
std::string exchange(int fd, const std::string& bytes, std::chrono::milliseconds timeout) {
  if (fd < 0) return "";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string out;
  // The time starts after sending and covers the whole reading; each round polls just for what is
  // left, so a slow trickle of bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

std::string requestText(int port, const std::string& method, const std::string& target,
                        const std::vector<std::string>& headers, const std::string& body) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n";
  for (const auto& h : headers) req += h + "\r\n";
  // A body-carrying method states its length even when the body is empty, as "Content-Length: 0";
  // a GET without a body sends no such header.
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return req + "\r\n" + body;
}

}  // namespace

std::string RawExchange(int port, const std::string& bytes, std::chrono::milliseconds timeout) {
  return exchange(ConnectLoopback(port), bytes, timeout);
}

std::string Answer::Header(const std::string& lowerName) const {
  // Names are stored in lower case, so a lookup with capitals finds nothing.
  const auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

// None when the head is incomplete or the first line is no HTTP/1.x status line. Without chunking,
// the body is everything after the blank line, which fits requests that ask the server to close.
std::optional<Answer> ParseAnswer(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  std::istringstream head(raw.substr(0, end));
  std::string line;
  std::getline(head, line);
  Answer a;
  // "HTTP/1.1 404" has 12 characters, and the status starts at index 9.
  if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12) return std::nullopt;
  a.status = std::atoi(line.c_str() + 9);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    // A value of blanks alone finds no other character, and erase then removes all of it.
    value.erase(0, value.find_first_not_of(' '));
    a.headers.emplace(name, value);
  }
  std::string body = raw.substr(end + 4);
  if (a.Header("transfer-encoding") == "chunked") {
    std::string decoded;
    std::size_t pos = 0;
    while (pos < body.size()) {
      const auto eol = body.find("\r\n", pos);
      if (eol == std::string::npos) break;
      const std::size_t n = std::strtoul(body.substr(pos, eol - pos).c_str(), nullptr, 16);
      if (n == 0) break;
      decoded += body.substr(eol + 2, n);
      // Skips the size line's end, the data and the line end after it. For "3\r\nabc\r\n2", eol is
      // 1 and pos becomes 1 + 2 + 3 + 2 = 8, the "2".
      pos = eol + 2 + n + 2;
    }
    body = decoded;
  }
  a.body = body;
  return a;
}

std::optional<Answer> Request(int port, const std::string& method, const std::string& target,
                              const std::vector<std::string>& headers, const std::string& body) {
  return ParseAnswer(RawExchange(port, requestText(port, method, target, headers, body)));
}

std::optional<Answer> RequestFrom(const std::string& source, int port, const std::string& method,
                                  const std::string& target, const std::vector<std::string>& headers,
                                  const std::string& body) {
  return ParseAnswer(exchange(ConnectLoopbackFrom(source, port), requestText(port, method, target, headers, body),
                              std::chrono::seconds(5)));
}

}  // namespace vrn::platform::testutil
